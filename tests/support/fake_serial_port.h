// A serial port double: the bytes the PC would receive are given in advance, the
// bytes it writes are recorded, and waiting costs no real time, so that time-outs
// of thousands of polls run in microseconds: the port keeps a clock of its own,
// which each wait moves on by the time asked (a double may move it otherwise).
#ifndef TESTS_SUPPORT_FAKE_SERIAL_PORT_H
#define TESTS_SUPPORT_FAKE_SERIAL_PORT_H

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "platform/serial_port.h"

class FakeSerialPort : public SerialPort {
public:
    // Bytes that arrive at once.
    void arrive(const std::vector<uint8_t> &bytes) { incoming_.insert(incoming_.end(), bytes.begin(), bytes.end()); }
    // Called after every write with the bytes written, so a test can answer them.
    std::function<void(FakeSerialPort &, const std::vector<uint8_t> &)> on_write;

    std::vector<uint8_t> written;       // everything written, in order
    std::vector<long> line_changes;     // every speed set_line was asked for
    long speed = 0;
    long waits = 0;                     // wait_for_data calls (polls that waited)
    int64_t clock_us = 0;               // the port's clock: what the waits took
    int fail_writes = 0;                // set: writes fail with SERIAL_IO_ERROR
    int fail_set_line = 0;              // set: set_line fails
    int dtr = -1, rts = -1;
    int idle_result = 0;
    int clears = 0;

    int set_line(long s, char, int, int) override {
        line_changes.push_back(s);
        if (fail_set_line) { status_ = SERIAL_BAD_SETTING; return status_; }
        speed = uart_effective_speed(s);
        return 0;
    }
    long line_speed() const override { return speed; }
    int set_dtr(int on) override { dtr = on; return 0; }
    int set_rts(int on) override { rts = on; return 0; }
    int set_rts_cts_handshake(int) override { return 0; }
    int set_dtr_dsr_handshake(int) override { return 0; }
    int write_char(int c) override {
        const unsigned char b = static_cast<unsigned char>(c);
        return write_block(&b, 1);
    }
    int write_block(const unsigned char *buffer, int n) override {
        if (fail_writes) { status_ = SERIAL_IO_ERROR; count_ = 0; return status_; }
        std::vector<uint8_t> chunk(buffer, buffer + n);
        written.insert(written.end(), chunk.begin(), chunk.end());
        count_ = n;
        if (on_write) on_write(*this, chunk);
        return 0;
    }
    int read_char() override {
        if (incoming_.empty()) return SERIAL_NOTHING_RECEIVED;
        const int c = incoming_.front();
        incoming_.pop_front();
        return c;
    }
    int read_block(unsigned char *buffer, int n) override {
        int moved = 0;
        while (moved < n && !incoming_.empty()) { buffer[moved++] = incoming_.front(); incoming_.pop_front(); }
        count_ = moved;
        return moved;
    }
    long received_count() override { return static_cast<long>(incoming_.size()); }
    int is_tx_empty() override { return 1; }
    void clear_rx_buffer() override { incoming_.clear(); ++clears; }
    void wait_for_data(int ms) override { ++waits; clock_us += int64_t{ms} * 1000; }
    int64_t clock_ms() const override { return clock_us / 1000; }
    int idle_hook() override { return idle_result; }

private:
    std::deque<uint8_t> incoming_;
};

#endif
