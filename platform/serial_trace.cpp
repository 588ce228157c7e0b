// The wire trace: reports from the ports collect in memory; a writer thread
// turns them into lines and writes them, so that the line's own thread never
// formats or writes anything.
#include "platform/serial_trace.h"

#include <time.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/files.h"

namespace {

constexpr const char *TRACE_VARIABLE = "MPTUPG_TRACE";
// The longest the writer sleeps between batches, so sent and received bytes reach the file in
// batches and not one write per call.
constexpr auto WRITE_PERIOD = std::chrono::milliseconds(100);
constexpr int64_t NS_PER_US = 1000;
constexpr int64_t US_PER_S = 1000000;

// Monotonic time does not jump when the wall clock is set, so differences between events hold.
// Parts of a microsecond are cut off: 5 s and 250000999 ns give 5250000.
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
           " local time; <t>: seconds since then\n"
           "# <t> > <speed> [<what>] <hex>: bytes the PC sent at <speed> bits/s, one frame a line\n"
           "# <t> < <speed> [<what>] <hex>: bytes the PC received, the same way\n"
           "# <t> = <speed> echoed <n> <hex>: bytes sent one at a time, each received back unchanged\n"
           "# <t> discarded <n> bytes unread <hex>: received bytes (on a < line before) thrown away\n"
           "# the last field of a >, < or = line is its bytes in the order they passed; <t> is its first byte's\n"
           "# memories as in mptcmd's command strings: 00 RAM, 02 external EEPROM, 03 internal EEPROM, 05 FLASH\n";
}

// The program's thread queues events and the writer thread turns them into text. lock_ guards what
// both touch while the writer runs: pending_, stopping_, write_now_ and describer_. The file
// fields need no lock, because start() and finish() use them only while no writer thread exists.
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

    void opened(const std::string &device, long speed) override { note(TraceEventKind::opened, device, speed); }
    void closed(const std::string &device) override { note(TraceEventKind::closed, device, 0); }
    void sent(const unsigned char *bytes, int n, long speed) override { add(TraceEventKind::sent, bytes, n, speed); }
    void received(const unsigned char *bytes, int n, long speed) override
    {
        add(TraceEventKind::received, bytes, n, speed);
    }
    void discarded(const unsigned char *bytes, int n) override { add(TraceEventKind::discarded, bytes, n, 0); }
    void note(TraceEventKind kind, const std::string &text, long speed);

private:
    void add(TraceEventKind kind, const unsigned char *bytes, int n, long speed);
    void run_writer();
    void write_text(const std::string &text);

    bool running_ = false;  // touched by the program's thread only
    int64_t start_us_ = 0;

    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<TraceEvent> pending_;
    bool stopping_ = false;
    bool write_now_ = false;
    TraceFrameDescriber describer_ = nullptr;
    std::thread writer_;

    // The writer thread's own.
    int fd_ = -1;
    // File offset of the next write. It advances only after a good write, so the text after a
    // failed one goes to the same place.
    int64_t written_ = 0;
    TraceLines lines_;
};

void SerialTrace::add(TraceEventKind kind, const unsigned char *bytes, int n, long speed)
{
    if (!running_ || n <= 0) return;
    TraceEvent event;
    // The time is taken before the lock, so waiting for the writer does not make the event look
    // later.
    event.us = monotonic_us() - start_us_;
    event.kind = kind;
    event.speed = speed;
    // The bytes are copied, so the caller may reuse its buffer as soon as this returns.
    event.bytes.assign(bytes, bytes + n);
    std::lock_guard<std::mutex> hold(lock_);
    pending_.push_back(std::move(event));
}

void SerialTrace::note(TraceEventKind kind, const std::string &text, long speed)
{
    if (!running_) return;
    TraceEvent event;
    event.us = monotonic_us() - start_us_;
    event.kind = kind;
    event.speed = speed;
    event.text = text;
    {
        std::lock_guard<std::mutex> hold(lock_);
        pending_.push_back(std::move(event));
        // A port that closes is the end of an exchange: written out at once.
        if (kind == TraceEventKind::closed) write_now_ = true;
    }
    // Notified after the lock is released, so the woken writer does not run straight into it.
    if (kind == TraceEventKind::closed) wake_.notify_one();
}

void SerialTrace::write_text(const std::string &text)
{
    if (fd_ < 0 || text.empty()) return;
    if (write_file_at(fd_, text.data(), text.size(), written_) == 0) written_ += static_cast<int64_t>(text.size());
}

void SerialTrace::run_writer()
{
    std::vector<TraceEvent> events;
    std::string text;
    for (;;) {
        bool last_round = false;
        {
            std::unique_lock<std::mutex> hold(lock_);
            // The flags are tested before sleeping, so a notify that came while the writer was
            // formatting is not lost: the wait then returns at once.
            wake_.wait_for(hold, WRITE_PERIOD, [this] { return stopping_ || write_now_; });
            // The swap hands over the whole batch and leaves pending_ empty, since events was
            // cleared last round. The lock is thus not held during formatting or writing.
            events.swap(pending_);
            write_now_ = false;
            // Read under the same lock as the swap: when stopping_ is seen, whatever was queued
            // before finish() is already in this batch.
            last_round = stopping_;
            // Taken anew each round, so a changed describer applies from the next batch on, also
            // to events queued before the change.
            lines_.set_describer(describer_);
        }
        text.clear();
        for (const TraceEvent &event : events) lines_.add(event, text);
        if (last_round) lines_.flush(text);
        else lines_.round_ended(events.empty(), text);
        write_text(text);
        events.clear();
        if (last_round) return;
    }
}

int SerialTrace::start(const std::string &path)
{
    // Ends a trace already running, so the fields below can be reset without a lock. If the open
    // then fails, no trace runs at all.
    finish();
    const int fd = open_file_for_writing(path.c_str());
    // EIO stands in when errno is 0, because a return of 0 would mean success.
    if (fd < 0) return errno != 0 ? errno : EIO;
    fd_ = fd;
    written_ = 0;
    lines_ = TraceLines{};
    start_us_ = monotonic_us();
    // The header goes out before the writer thread exists, so it comes first in the file and
    // written_ has one user at a time.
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
    // Cleared first so that no new event is queued. The join must come before the close, as the
    // writer still writes its last batch to fd_.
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
SerialTrace &process_trace()
{
    static SerialTrace *trace = new SerialTrace;
    return *trace;
}

bool configured = false;  // started or finished once: MPTUPG_TRACE is not looked at again

void finish_at_exit() { finish_serial_trace(); }

}  // namespace

void set_trace_frame_describer(TraceFrameDescriber describer)
{
    process_trace().set_describer(describer);
}

int start_serial_trace(const std::string &path)
{
    static bool finish_registered = false;
    // Set even when the start fails, so an explicit request keeps the environment variable from
    // being consulted later.
    configured = true;
    const int result = process_trace().start(path);
    // Registered once, however many traces are started; at exit it does nothing if the trace has
    // already finished.
    if (result == 0 && !finish_registered) {
        std::atexit(finish_at_exit);
        finish_registered = true;
    }
    return result;
}

void finish_serial_trace()
{
    configured = true;
    process_trace().finish();
}

SerialWireObserver *serial_trace_observer()
{
    if (!configured) {
        configured = true;
        const char *path = std::getenv(TRACE_VARIABLE);
        // An empty value counts as unset. A failed start is reported once, and the ports then get
        // no observer.
        if (path != nullptr && *path != '\0' && start_serial_trace(path) != 0)
            std::fprintf(stderr, "cannot write the wire trace to %s\n", path);
    }
    SerialTrace &trace = process_trace();
    return trace.running() ? &trace : nullptr;
}

void trace_serial_note(const std::string &words)
{
    process_trace().note(TraceEventKind::note, words, 0);
}

void trace_serial_timeout(int64_t waited_ms, long awaited, long came)
{
    SerialTrace &trace = process_trace();
    if (!trace.running()) return;
    // Room for the longest case: 40 fixed characters, three numbers of up to 20 each and the
    // ending null make 101. Values 1500, 1 and 0 give "timeout after 1500 ms awaiting 1 byte, 0
    // came".
    char words[112];
    std::snprintf(words, sizeof words, "timeout after %lld ms awaiting %ld byte%s, %ld came",
                  static_cast<long long>(waited_ms), awaited, awaited == 1 ? "" : "s", came);
    trace.note(TraceEventKind::note, words, 0);
}
