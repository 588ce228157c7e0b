// The wire trace: reports from the ports collect in memory; a writer thread
// turns them into lines and writes them, so that the line's own thread never
// formats or writes anything.
#include "platform/serial_trace.h"

#include <time.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

#include "platform/files.h"

namespace {

constexpr const char *TRACE_VARIABLE = "MPTUPG_TRACE";
constexpr auto WRITE_PERIOD = std::chrono::milliseconds(100);
constexpr int64_t NS_PER_US = 1000;
constexpr int64_t US_PER_S = 1000000;

enum class EventKind : unsigned char { sent, received, opened, closed, discarded };

struct Event {
    int64_t us;       // since the trace began
    long speed;       // bits/s of the line when the byte passed; opened: the speed asked
    EventKind kind;
    unsigned char byte;
};

int64_t monotonic_us()
{
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * US_PER_S + now.tv_nsec / NS_PER_US;
}

std::string header_lines()
{
    char when[32] = "?";
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    if (localtime_r(&now, &local) != nullptr) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    return std::string("# wire trace begun ") + when +
           " local time\n"
           "# <us> > <speed> <byte>: a byte the PC sent; <us> < <speed> <byte>: a byte it received\n"
           "# <us> discarded <bytes>: received bytes the PC threw away unread (stale, before a request)\n"
           "# <us>: microseconds since the trace began; <speed>: the PC's line speed in bits/s\n";
}

// Turns events into the trace's lines. Lives on the writer thread, and keeps
// the run of bytes that has gone one way so far across the writer's rounds.
class TraceFormatter {
public:
    // device: the port of an opened or closed event, the bytes of a discarded one.
    void add(const Event &event, const std::string *device, TraceFrameDescriber describer, std::string &out);
    void end_run(TraceFrameDescriber describer, std::string &out);

private:
    std::vector<unsigned char> run_;
    bool run_from_pc_ = true;
    int64_t run_end_us_ = 0;
    bool request_had_frames_ = false;  // the PC's last run held frames: its answer is looked at
};

void TraceFormatter::end_run(TraceFrameDescriber describer, std::string &out)
{
    if (run_.empty()) return;
    std::vector<std::string> frames;
    if (describer != nullptr && (run_from_pc_ || request_had_frames_))
        frames = describer(run_from_pc_, run_.data(), run_.size());
    if (run_from_pc_) request_had_frames_ = !frames.empty();
    else request_had_frames_ = false;
    for (const std::string &frame : frames) {
        char head[48];
        std::snprintf(head, sizeof head, "%lld %c frame ", static_cast<long long>(run_end_us_), run_from_pc_ ? '>' : '<');
        out += head;
        out += frame;
        out += '\n';
    }
    run_.clear();
}

void TraceFormatter::add(const Event &event, const std::string *device, TraceFrameDescriber describer,
                         std::string &out)
{
    char line[96];
    const long long us = static_cast<long long>(event.us);
    if (event.kind == EventKind::discarded) {
        end_run(describer, out);
        std::snprintf(line, sizeof line, "%lld discarded", us);
        out += line;
        out += device != nullptr ? *device : "";
        out += '\n';
        return;
    }
    if (event.kind == EventKind::opened || event.kind == EventKind::closed) {
        end_run(describer, out);
        request_had_frames_ = false;
        std::snprintf(line, sizeof line, "%lld port ", us);
        out += line;
        out += device != nullptr ? *device : "?";
        if (event.kind == EventKind::opened) {
            std::snprintf(line, sizeof line, " opened %ld\n", event.speed);
            out += line;
        } else {
            out += " closed\n";
        }
        return;
    }
    const bool from_pc = event.kind == EventKind::sent;
    if (from_pc != run_from_pc_) end_run(describer, out);
    run_from_pc_ = from_pc;
    run_.push_back(event.byte);
    run_end_us_ = event.us;
    std::snprintf(line, sizeof line, "%lld %c %ld %02X\n", us, from_pc ? '>' : '<', event.speed, event.byte);
    out += line;
}

class SerialTrace : public SerialWireObserver {
public:
    int start(const std::string &path);
    void finish();
    bool running() const { return running_; }
    void set_describer(TraceFrameDescriber describer)
    {
        std::lock_guard<std::mutex> hold(lock_);
        describer_ = describer;
    }

    void opened(const std::string &device, long speed) override { note(EventKind::opened, device, speed); }
    void closed(const std::string &device) override { note(EventKind::closed, device, 0); }
    void sent(const unsigned char *bytes, int n, long speed) override { add(EventKind::sent, bytes, n, speed); }
    void received(const unsigned char *bytes, int n, long speed) override
    {
        add(EventKind::received, bytes, n, speed);
    }
    void discarded(const unsigned char *bytes, int n) override;

private:
    void add(EventKind kind, const unsigned char *bytes, int n, long speed);
    void note(EventKind kind, const std::string &device, long speed);
    void run_writer();
    void write_text(const std::string &text);

    bool running_ = false;  // touched by the program's thread only
    int64_t start_us_ = 0;

    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<Event> pending_;
    std::vector<std::string> pending_devices_;  // one for each opened, closed or discarded event, in order
    bool stopping_ = false;
    bool write_now_ = false;
    TraceFrameDescriber describer_ = nullptr;
    std::thread writer_;

    // The writer thread's own.
    int fd_ = -1;
    int64_t written_ = 0;
    TraceFormatter formatter_;
};

void SerialTrace::add(EventKind kind, const unsigned char *bytes, int n, long speed)
{
    if (!running_ || n <= 0) return;
    const int64_t us = monotonic_us() - start_us_;
    std::lock_guard<std::mutex> hold(lock_);
    for (int i = 0; i < n; ++i) pending_.push_back(Event{us, speed, kind, bytes[i]});
}

void SerialTrace::discarded(const unsigned char *bytes, int n)
{
    if (n <= 0) return;
    std::string listed;
    char hex[4];
    for (int i = 0; i < n; ++i) {
        std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
        listed += hex;
    }
    note(EventKind::discarded, listed, 0);
}

void SerialTrace::note(EventKind kind, const std::string &device, long speed)
{
    if (!running_) return;
    const int64_t us = monotonic_us() - start_us_;
    {
        std::lock_guard<std::mutex> hold(lock_);
        pending_.push_back(Event{us, speed, kind, 0});
        pending_devices_.push_back(device);
        // A port that closes is the end of an exchange: written out at once.
        if (kind == EventKind::closed) write_now_ = true;
    }
    if (kind == EventKind::closed) wake_.notify_one();
}

void SerialTrace::write_text(const std::string &text)
{
    if (fd_ < 0 || text.empty()) return;
    if (write_file_at(fd_, text.data(), text.size(), written_) == 0) written_ += static_cast<int64_t>(text.size());
}

void SerialTrace::run_writer()
{
    std::vector<Event> events;
    std::vector<std::string> devices;
    std::string text;
    for (;;) {
        bool last_round = false;
        TraceFrameDescriber describer = nullptr;
        {
            std::unique_lock<std::mutex> hold(lock_);
            wake_.wait_for(hold, WRITE_PERIOD, [this] { return stopping_ || write_now_; });
            events.swap(pending_);
            devices.swap(pending_devices_);
            write_now_ = false;
            last_round = stopping_;
            describer = describer_;
        }
        text.clear();
        size_t next_device = 0;
        for (const Event &event : events) {
            const bool has_device = event.kind == EventKind::opened || event.kind == EventKind::closed ||
                                    event.kind == EventKind::discarded;
            const std::string *device = has_device && next_device < devices.size() ? &devices[next_device++] : nullptr;
            formatter_.add(event, device, describer, text);
        }
        if (last_round) formatter_.end_run(describer, text);
        write_text(text);
        events.clear();
        devices.clear();
        if (last_round) return;
    }
}

int SerialTrace::start(const std::string &path)
{
    finish();
    const int fd = open_file_for_writing(path.c_str());
    if (fd < 0) return errno != 0 ? errno : EIO;
    fd_ = fd;
    written_ = 0;
    formatter_ = TraceFormatter{};
    start_us_ = monotonic_us();
    write_text(header_lines());
    stopping_ = false;
    write_now_ = false;
    running_ = true;
    writer_ = std::thread([this] { run_writer(); });
    return 0;
}

void SerialTrace::finish()
{
    if (!running_) return;
    running_ = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    wake_.notify_one();
    writer_.join();
    sync_file(fd_);
    close_file(fd_);
    fd_ = -1;
}

// Never destroyed: a port still open at exit may report its close after the
// trace has finished, which it then ignores.
SerialTrace &the_trace()
{
    static SerialTrace *trace = new SerialTrace;
    return *trace;
}

bool configured = false;  // started or finished once: MPTUPG_TRACE is not looked at again

void finish_at_exit() { finish_serial_trace(); }

}  // namespace

void set_trace_frame_describer(TraceFrameDescriber describer)
{
    the_trace().set_describer(describer);
}

int start_serial_trace(const std::string &path)
{
    static bool finish_registered = false;
    configured = true;
    const int result = the_trace().start(path);
    if (result == 0 && !finish_registered) {
        std::atexit(finish_at_exit);
        finish_registered = true;
    }
    return result;
}

void finish_serial_trace()
{
    configured = true;
    the_trace().finish();
}

SerialWireObserver *serial_trace_observer()
{
    if (!configured) {
        configured = true;
        const char *path = std::getenv(TRACE_VARIABLE);
        if (path != nullptr && *path != '\0' && start_serial_trace(path) != 0)
            std::fprintf(stderr, "cannot write the wire trace to %s\n", path);
    }
    SerialTrace &trace = the_trace();
    return trace.running() ? &trace : nullptr;
}
