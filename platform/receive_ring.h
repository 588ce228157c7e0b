// The serial port's receive ring: characters in arrival order, the oldest taken
// first, at most SERIAL_RING_SIZE of them. push() keeps what fits and reports
// nothing about the rest; the port only ever pushes as much as space() allows.
#ifndef PLATFORM_RECEIVE_RING_H
#define PLATFORM_RECEIVE_RING_H

#include "platform/serial_port.h"

class ReceiveRing {
public:
    int size() const { return size_; }
    int space() const { return SERIAL_RING_SIZE - size_; }
    void clear() { head_ = size_ = 0; }
    void push(const unsigned char *bytes, int n)
    {
        for (int i = 0; i < n && size_ < SERIAL_RING_SIZE; ++i) {
            bytes_[(head_ + size_) % SERIAL_RING_SIZE] = bytes[i];
            ++size_;
        }
    }
    // The oldest character; only when size() > 0.
    int pop()
    {
        const int c = bytes_[head_];
        head_ = (head_ + 1) % SERIAL_RING_SIZE;
        --size_;
        return c;
    }
    int take(unsigned char *buffer, int n)
    {
        int moved = 0;
        while (moved < n && size_ > 0) buffer[moved++] = static_cast<unsigned char>(pop());
        return moved;
    }

private:
    unsigned char bytes_[SERIAL_RING_SIZE] = {};
    int head_ = 0;
    int size_ = 0;
};

#endif
