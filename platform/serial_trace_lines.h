// The lines of the wire trace, made from what the ports reported, in order.
// Pure: no clock, no file, no thread (platform/serial_trace.h runs it on its
// writer thread).
//
// Bytes are gathered into runs, one way each: what the PC sent until the
// radio answered, then what it received until the PC sent again. The run the
// PC sent is cut into the frames the describer finds in it, one line each;
// the radio's answer to a run that held frames is cut the same way; any other
// run is one line. A byte the PC sent and got back unchanged before it sent
// the next (the bootstrap download) joins an echoed run, written one line per
// ECHO_LINE_BYTES. A change of speed, and every other event, ends the runs.
//
// Every line of bytes ends with those bytes in hex, in the order they passed,
// so that the trace gives back exactly the bytes of the line.
#ifndef PLATFORM_SERIAL_TRACE_LINES_H
#define PLATFORM_SERIAL_TRACE_LINES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One frame a describer found: its length in bytes and what it is, in words.
struct TraceFrame {
    size_t length = 0;
    std::string words;
};
// The frames at the start of bytes, back to back; none when they hold no
// frame. from_pc: the PC sent them. Bytes after the frames it gives go on a
// line of their own.
using TraceFrameDescriber = std::vector<TraceFrame> (*)(bool from_pc, const unsigned char *bytes, size_t n);

enum class TraceEventKind : unsigned char {
    sent,       // bytes the PC sent
    received,   // bytes the PC received
    discarded,  // received bytes (already reported) that the PC threw away unread
    opened,     // a port opened: text the device, speed the speed
    closed,     // a port closed: text the device
    note,       // a line of the program's own: text
};

struct TraceEvent {
    int64_t us = 0;  // since the trace began
    TraceEventKind kind = TraceEventKind::note;
    long speed = 0;  // bits/s of the line
    std::vector<unsigned char> bytes;
    std::string text;
};

constexpr size_t ECHO_LINE_BYTES = 256;

class TraceLines {
public:
    explicit TraceLines(TraceFrameDescriber describer = nullptr) : describer_(describer) {}
    void set_describer(TraceFrameDescriber describer) { describer_ = describer; }

    // Appends to out the lines that the event completes.
    void add(const TraceEvent &event, std::string &out);
    // The end of a round of the writer. A run the PC sent that is whole
    // frames is written at once (an answer may be long in coming: a FLASH
    // erase); idle (nothing came for a while) writes everything held.
    void round_ended(bool idle, std::string &out);
    // Writes everything held.
    void flush(std::string &out);

private:
    struct Run {
        bool from_pc = true;
        long speed = 0;
        std::vector<unsigned char> bytes;
        std::vector<std::pair<size_t, int64_t>> chunks;  // offset of each report and its time
        void add(const TraceEvent &event);
        void clear();
        int64_t time_at(size_t offset) const;
    };

    void settle_exchange(std::string &out);
    void write_run(const Run &run, bool describe, std::string &out);
    void write_echo(std::string &out);

    TraceFrameDescriber describer_;
    Run pc_;
    Run radio_{false, 0, {}, {}};
    bool request_had_frames_ = false;  // the PC's last run held frames: its answer is described
    // The echoed run: each byte went out and came back unchanged.
    std::vector<unsigned char> echo_;
    long echo_speed_ = 0;
    int64_t echo_us_ = 0;
};

// The time stamp of a line: seconds since the trace began, to the microsecond.
std::string trace_time_text(int64_t us);

#endif
