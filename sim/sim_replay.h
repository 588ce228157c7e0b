// A field radio replayed from its wire trace (radiosim --replay): on a
// pseudo-terminal, the replay takes the PC's bytes and holds each to the bytes
// and line speed of the trace's > and = lines, in order, and answers with the
// trace's < lines and echoes, each as long after the PC's last byte as the
// field radio took (sim/sim_trace_script.h). Where the field radio said
// nothing (a power cut, a lost frame), the replay says nothing either, so
// that the PC waits in vain and ends as it did in the field.
//
// A PC that sends other bytes than the trace holds (another image, another
// speed, another order of requests) is told apart at the first byte that
// differs: the replay names the trace's line and the byte, the byte received
// and the byte traced, and from then on says nothing, since the traced answers
// no longer answer what was asked. So does a PC that goes on past the end of
// the trace. A radio answer traced at a speed the PC does not come to within
// SIM_REPLAY_SPEED_WAIT_MS counts as a difference too.
//
// Threads: start() runs the replay on its own thread, stop() ends it; the
// accessors take its lock.
#ifndef SIM_SIM_REPLAY_H
#define SIM_SIM_REPLAY_H

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "sim/sim_line.h"
#include "sim/sim_trace_script.h"

constexpr int SIM_REPLAY_SPEED_WAIT_MS = 2000;

class SimReplay {
public:
    // text: the trace; a difference is also written to report (when given) as
    // it is found, one line.
    SimReplay(const std::string &text, FILE *report = nullptr);
    ~SimReplay();
    SimReplay(const SimReplay &) = delete;
    SimReplay &operator=(const SimReplay &) = delete;

    // Why the text cannot be replayed; empty: it can.
    const std::string &problem() const { return script_.problem; }

    // Creates the pseudo-terminal; 0, or -1 with errno set.
    int open();
    const std::string &slave_path() const { return pty_.slave_path(); }
    void start();
    void stop();

    // The first difference found, in words; empty: none.
    std::string difference() const;
    // How far the PC came: the trace's line of the last step played, and of
    // the trace's last step.
    size_t line_reached() const;
    size_t last_line() const;

private:
    void run();
    void take(const uint8_t *bytes, size_t n, long speed);
    void note_difference(const std::string &words);
    bool send(const TraceStep &step);

    std::string text_;
    TraceScript script_;
    FILE *report_;
    SimPty pty_;
    int wake_read_ = -1;
    int wake_write_ = -1;
    std::thread thread_;
    mutable std::mutex lock_;
    size_t next_ = 0;       // the step under way
    size_t taken_ = 0;      // bytes of it the PC has sent, for its steps
    int64_t pc_last_ns_ = 0;
    std::string difference_;
};

#endif
