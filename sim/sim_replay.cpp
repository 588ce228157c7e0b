/*
 * Plays the radio's side of a recorded trace on a pty and checks the PC's side against it. One
 * thread walks the script with next_: steps from the PC are compared byte by byte as they arrive,
 * and the radio's steps are written out once their recorded delay has passed. The first difference
 * ends the comparison for good, though the thread goes on reading and dropping the PC's bytes
 * until stop(). The lock guards the position and the difference, which the accessors read from
 * other threads. open() has to come before start(), since the thread polls the descriptors it
 * makes.
 */
#include "sim/sim_replay.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr int64_t NS_PER_MS = 1000000;
constexpr int64_t NS_PER_US = 1000;
constexpr int SPEED_POLL_MS = 2;  // a PC changing its line speed says nothing: look again this often
constexpr int WRITE_WAIT_MS = 1000;
constexpr size_t READ_CHUNK = 4096;

std::string hex_byte(uint8_t byte)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

void close_fd(int &fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

SimReplay::SimReplay(const std::string &text, FILE *report)
    : text_(text), script_(read_trace_script(text)), report_(report) {}

SimReplay::~SimReplay()
{
    // The thread polls the pipe, so it has to be joined before the descriptors are closed.
    stop();
    close_fd(wake_read_);
    close_fd(wake_write_);
}

int SimReplay::open()
{
    int fds[2];
    // Non-blocking, so that stop() cannot hang on a full pipe.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    wake_read_ = fds[0];
    wake_write_ = fds[1];
    return pty_.open();
}

void SimReplay::start()
{
    thread_ = std::thread([this] { run(); });
}

void SimReplay::stop()
{
    // Covers a replay that was never started and a second call, as from the destructor after an
    // explicit stop().
    if (!thread_.joinable()) return;
    const char wake = 1;
    if (::write(wake_write_, &wake, 1) < 0) {}  // a full pipe wakes the loop as well
    thread_.join();
}

std::string SimReplay::difference() const
{
    const std::lock_guard<std::mutex> hold(lock_);
    return difference_;
}

size_t SimReplay::line_reached() const
{
    const std::lock_guard<std::mutex> hold(lock_);
    // next_ counts finished steps, so a request still coming in is not yet reached.
    if (next_ == 0) return 0;
    return script_.steps[next_ - 1].line;
}

size_t SimReplay::last_line() const { return script_.steps.empty() ? 0 : script_.steps.back().line; }

// Called with lock_ held. Only the first difference is kept and reported, and a non-empty
// difference_ is also what halts take() and the answers in run().
void SimReplay::note_difference(const std::string &words)
{
    if (!difference_.empty()) return;
    difference_ = words;
    if (report_ != nullptr) {
        std::fprintf(report_, "radiosim: %s\n", words.c_str());
        std::fflush(report_);
    }
}

bool SimReplay::send(const TraceStep &step)
{
    size_t at = 0;
    while (at < step.bytes.size()) {
        const ssize_t n = ::write(pty_.master(), step.bytes.data() + at, step.bytes.size() - at);
        if (n > 0) {
            at += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        // The pty is full: wait for room, with the full time allowed again after each partial
        // write.
        struct pollfd out {pty_.master(), POLLOUT, 0};
        if (::poll(&out, 1, WRITE_WAIT_MS) <= 0) return false;
    }
    return true;
}

// Called with lock_ held. A request may be split over several reads: taken_ keeps the place within
// the step, so five bytes arriving as three and two are still compared as one step.
void SimReplay::take(const uint8_t *bytes, size_t n, long speed)
{
    const std::vector<TraceStep> &steps = script_.steps;
    for (size_t i = 0; i < n && difference_.empty(); ++i) {
        // Answers still owed go first, in the order of the trace: this PC did
        // not wait for them as long as the field PC did.
        while (next_ < steps.size() && !steps[next_].from_pc) send(steps[next_++]);
        if (next_ >= steps.size()) {
            note_difference("the PC sent " + hex_byte(bytes[i]) + " after the trace's last line of bytes, " +
                            trace_line_excerpt(text_, last_line()));
            return;
        }
        const TraceStep &step = steps[next_];
        // With first_byte 9 and taken_ 2, the message names byte 11 of the trace line.
        const std::string where = "the PC's request differs from the trace at " + trace_line_excerpt(text_, step.line) +
                                  ": byte " + std::to_string(step.first_byte + taken_) + " of that line";
        if (!sim_speeds_match(speed, step.speed)) {
            note_difference(where + " came at " + std::to_string(speed) + " bits/s, the trace has it at " +
                            std::to_string(step.speed) + " bits/s");
            return;
        }
        if (bytes[i] != step.bytes[taken_]) {
            note_difference(where + " is " + hex_byte(bytes[i]) + ", the trace has " + hex_byte(step.bytes[taken_]));
            return;
        }
        if (++taken_ == step.bytes.size()) {
            taken_ = 0;
            ++next_;
            // The delay of the answer that follows runs from the end of the request.
            pc_last_ns_ = sim_now_ns();
        }
    }
}

void SimReplay::run()
{
    const std::vector<TraceStep> &steps = script_.steps;
    // Zero while no wait for the PC's speed is running.
    int64_t speed_wait_since = 0;
    for (;;) {
        // Without a deadline, poll sleeps until the PC sends or stop() writes to the pipe.
        int wait_ms = -1;
        {
            // Released before the poll, so the accessors are not held up while the thread sleeps.
            const std::lock_guard<std::mutex> hold(lock_);
            // The radio's answers that are due.
            while (difference_.empty() && next_ < steps.size() && !steps[next_].from_pc) {
                const TraceStep &step = steps[next_];
                const int64_t now = sim_now_ns();
                const int64_t due = pc_last_ns_ + step.delay_us * NS_PER_US;
                if (now < due) {
                    // Rounded up, so the thread does not wake before the answer is due: 1.2 ms
                    // left gives a wait of 2 ms, where rounding down would make the last fraction
                    // a busy loop.
                    wait_ms = static_cast<int>((due - now + NS_PER_MS - 1) / NS_PER_MS);
                    break;
                }
                const long pc_speed = sim_pc_line_speed(pty_.master());
                // The PC may still be switching its line when the answer falls due, so a mismatch
                // becomes a difference only after SIM_REPLAY_SPEED_WAIT_MS.
                if (!sim_speeds_match(pc_speed, step.speed)) {
                    if (speed_wait_since == 0) speed_wait_since = now;
                    if (now - speed_wait_since < SIM_REPLAY_SPEED_WAIT_MS * NS_PER_MS) {
                        wait_ms = SPEED_POLL_MS;
                        break;
                    }
                    note_difference("the PC's line runs at " + std::to_string(pc_speed) +
                                    " bits/s where the traced radio answered at " + std::to_string(step.speed) +
                                    " bits/s, " + trace_line_excerpt(text_, step.line));
                    break;
                }
                speed_wait_since = 0;
                send(step);
                ++next_;
                pc_last_ns_ = sim_now_ns();  // the next answer's delay counts from this one
            }
        }
        struct pollfd fds[2] = {{wake_read_, POLLIN, 0}, {pty_.master(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, wait_ms);
        if (ready < 0 && errno != EINTR) return;
        // The wake byte is left unread, as the thread ends here.
        if (fds[0].revents != 0) return;
        if (!(fds[1].revents & POLLIN)) continue;
        uint8_t buffer[READ_CHUNK];
        const ssize_t got = ::read(pty_.master(), buffer, sizeof buffer);
        if (got <= 0) continue;
        const long speed = sim_pc_line_speed(pty_.master());
        const std::lock_guard<std::mutex> hold(lock_);
        take(buffer, static_cast<size_t>(got), speed);
    }
}
