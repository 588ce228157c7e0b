// Inside the simulated radio: the controller's state and the line, shared by
// the wire handling (sim_radio_wire.cpp) and the object's shell (sim_radio.cpp).
// Everything here is guarded by lock while the radio's thread runs.
#ifndef SIM_SIM_RADIO_IMPL_H
#define SIM_SIM_RADIO_IMPL_H

#include <atomic>
#include <cstdint>
#include <deque>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "sim/sim_bootstrap.h"
#include "sim/sim_frames.h"
#include "sim/sim_line.h"
#include "sim/sim_memory.h"
#include "sim/sim_radio.h"
#include "sim/sim_service.h"
#include "sim/sim_wake_delay.h"

constexpr int64_t SIM_NEVER = std::numeric_limits<int64_t>::max();

struct SimRadio::Impl {
    explicit Impl(SimRadio &owner) : radio(owner) {}
    ~Impl();
    Impl(const Impl &) = delete;
    Impl &operator=(const Impl &) = delete;

    SimRadio &radio;
    SimPty pty;
    int wake_read = -1;   // self-pipe: stop() and power_cycle() wake the thread
    int wake_write = -1;
    std::atomic<bool> stopping{false};
    mutable std::mutex lock;

    // What happened, for the accessors.
    std::vector<SimTranscriptEntry> transcript;
    std::vector<std::string> speed_errors;
    std::vector<std::vector<uint8_t>> frames;  // every frame begun, as far as it came
    long frames_handled = 0;

    // The controller.
    SimBootstrap bootstrap;
    long loader_speed = 0;
    SimFrameAssembler assembler;
    long current_frame = -1;  // number of the frame being received
    long frames_begun = 0;
    SimServiceState service;
    long bytes_from_pc = 0;
    int64_t last_rx_ns = 0;
    int64_t powered_off_ns = 0;
    bool unplugged = false;  // disconnect(): stays off until connect()

    // The line. With pacing, a byte read from the pty takes its character time
    // to come in: the radio acts on it as of the moment its stop bit ends (its
    // answers are timed from then) and reads the next one only after that, so
    // the PC's output queue drains at the line rate.
    int64_t rx_busy_until_ns = 0;  // no reading before this
    int64_t rx_free_ns = 0;
    struct Outgoing {
        uint8_t byte;
        int64_t ready_ns;  // not on the wire before this
        long speed;        // the radio's speed for this byte, bits/s
        bool check;        // false: the radio answers at whatever speed the PC has
    };
    std::deque<Outgoing> outgoing;
    int64_t tx_free_ns = 0;
    SimWakeDelay wake_delay;  // paced: this thread's own delay, kept off the wire
    std::vector<uint8_t> unwritten;  // the pty would not take these yet

    SimMemory memory() { return {radio.internal_ee, radio.external_ee, radio.flash, radio.ram}; }
    Mode mode() const { return radio.mode_.load(); }
    void set_mode(Mode m) { radio.mode_.store(m); }

    // Wire handling (sim_radio_wire.cpp), all with lock held.
    void read_master(int64_t now, bool back_to_back);
    void take_byte(uint8_t byte, long pc_speed, int64_t now);
    int64_t run_timers(int64_t now);   // the next deadline, or SIM_NEVER
    int64_t send_due(int64_t now);     // the next deadline, or SIM_NEVER
    void flush_unwritten();
    void power_off(int64_t now);

private:
    void take_bootstrap_byte(uint8_t byte, long pc_speed, int64_t now);
    void take_service_byte(uint8_t byte, long pc_speed, int64_t now);
    void handle_frame(long number, const std::vector<uint8_t> &frame, int64_t now);
    void start_loader(int64_t now);
    void send(uint8_t byte, int64_t ready_ns, long speed, bool check);
    void write_out(const std::vector<uint8_t> &bytes);
    void speed_error(const char *format, ...) __attribute__((format(printf, 2, 3)));
};

#endif
