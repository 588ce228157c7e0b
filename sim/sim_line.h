// The radio's end of the cable: a pseudo-terminal pair, the PC's line speed as the
// radio sees it, and the timing of characters on the wire.
//
// The radio owns the master. It also keeps one descriptor of the slave open for
// as long as the pair lives, so that the master never reports a hang-up (EIO,
// POLLHUP) while the PC has its port closed: between the PC's port opens the
// line simply stays quiet, as a cable would.
//
// The PC's line speed is the slave's speed: on Linux a master reports the
// slave's settings, so TCGETS2 on the master gives the speed (c_ospeed, in
// bits/s) that the PC set with BOTHER or a standard rate.
#ifndef SIM_SIM_LINE_H
#define SIM_SIM_LINE_H

#include <cstdint>
#include <string>

// The two descriptors of a pseudo-terminal pair; closes both when it goes.
class SimPty {
public:
    SimPty() = default;
    ~SimPty() { close(); }
    SimPty(const SimPty &) = delete;
    SimPty &operator=(const SimPty &) = delete;

    // Makes the pair (master non-blocking) and sets the slave raw, so that
    // nothing the radio sends is echoed back or translated before the PC sets
    // its own mode. 0, or -1 with errno set.
    int open();
    void close();

    int master() const { return master_; }
    const std::string &slave_path() const { return slave_path_; }

private:
    int master_ = -1;
    int slave_hold_ = -1;
    std::string slave_path_;
};

// The speed the PC's line runs at now, in bits/s; 0 when it cannot be read.
long sim_pc_line_speed(int master);

// Two UARTs understand each other when their speeds differ by at most 2 %.
bool sim_speeds_match(long a, long b);

// One character on the wire is 10 bits (start, 8 data, stop): its time in ns.
int64_t sim_character_time_ns(long speed);

// CLOCK_MONOTONIC in ns.
int64_t sim_now_ns();

// What a UART makes of a character sent at another speed than it listens at.
// Real hardware gives framing errors and unrelated bits; the radio uses fixed
// masks, different for each direction, so that the result is repeatable and is
// never the byte sent, even when the echo of a garbled byte is garbled again on
// its way back to the PC.
constexpr uint8_t SIM_GARBLE_RECEIVED = 0xFF;  // PC -> radio at the wrong speed
constexpr uint8_t SIM_GARBLE_SENT = 0x55;      // radio -> PC at the wrong speed

#endif
