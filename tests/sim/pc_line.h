// A tiny PC side for the radio's tests: the slave of the pseudo-terminal opened
// raw with the kernel's termios2, so that any speed (4114, 3600) is set exactly,
// and plain reads and writes with short real time-outs. It knows nothing of the
// link protocols: the tests spell out every byte.
#ifndef TESTS_SIM_PC_LINE_H
#define TESTS_SIM_PC_LINE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class PcLine {
public:
    PcLine(const std::string &path, long speed);
    ~PcLine();
    PcLine(const PcLine &) = delete;
    PcLine &operator=(const PcLine &) = delete;

    bool ok() const { return fd_ >= 0; }
    bool set_speed(long speed);
    void send(const std::vector<uint8_t> &bytes);
    // Up to n bytes, waiting at most timeout_ms for all of them.
    std::vector<uint8_t> receive(size_t n, int timeout_ms);
    // Everything that comes until the line has been quiet for quiet_ms.
    std::vector<uint8_t> receive_until_quiet(int quiet_ms);

private:
    int fd_ = -1;
};

#endif
