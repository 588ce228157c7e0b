// The simulated radio's object: the pseudo-terminal, the thread and its event
// loop, and the accessors. What the radio does with the bytes is in
// sim_radio_wire.cpp.
#include "sim/sim_radio.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "sim/sim_radio_impl.h"

namespace {

constexpr int64_t NS_PER_S = 1000000000;
constexpr int HANGUP_PAUSE_MS = 5;  // should the master ever hang up: no spinning

// Bytes the PC has written that the radio has not read yet.
bool input_waiting(int master)
{
    int waiting = 0;
    return ::ioctl(master, FIONREAD, &waiting) == 0 && waiting > 0;
}

void close_fd(int &fd)
{
    if (fd >= 0) ::close(fd);
    // -1 marks it closed, so that open() and the destructor can both come here without closing a
    // number that has been reused.
    fd = -1;
}

constexpr const char *DOWNLOAD_END_VARIABLE = "RADIOSIM_DOWNLOAD_END";

}  // namespace

bool sim_download_end_from_text(const char *text, SimDownloadEnd &reading, int &idle_ms)
{
    if (std::strcmp(text, "length") == 0) {
        reading = SimDownloadEnd::known_length;
        return true;
    }
    if (std::strcmp(text, "idle") == 0) {
        reading = SimDownloadEnd::idle_pause;
        idle_ms = SIM_DOWNLOAD_IDLE_MS;
        return true;
    }
    if (std::strncmp(text, "idle:", 5) != 0) return false;
    char *end = nullptr;
    const long ms = std::strtol(text + 5, &end, 10);
    // Refuses "idle:" without digits, "idle:20x", 0 and 401; a number too large for a long is
    // clamped by strtol and fails the range too. Nothing has been assigned yet.
    if (end == text + 5 || *end != '\0' || ms < 1 || ms > SIM_LONGEST_DOWNLOAD_IDLE_MS) return false;
    reading = SimDownloadEnd::idle_pause;
    idle_ms = static_cast<int>(ms);
    return true;
}

namespace {

struct DownloadEndSetting {
    SimDownloadEnd reading = SimDownloadEnd::known_length;
    int idle_ms = SIM_DOWNLOAD_IDLE_MS;
};

DownloadEndSetting download_end_from_environment()
{
    DownloadEndSetting setting;
    const char *text = std::getenv(DOWNLOAD_END_VARIABLE);
    // The result can be ignored: a value that is not understood leaves the defaults set above.
    if (text != nullptr && *text != '\0') sim_download_end_from_text(text, setting.reading, setting.idle_ms);
    return setting;
}

}  // namespace

SimDownloadEnd sim_default_download_end() { return download_end_from_environment().reading; }

int sim_default_download_idle_ms() { return download_end_from_environment().idle_ms; }

SimRadio::Impl::~Impl()
{
    close_fd(wake_read);
    close_fd(wake_write);
}

SimRadio::SimRadio() : impl_(new Impl(*this))
{
    sim_memory_reset(impl_->memory());
}

SimRadio::~SimRadio()
{
    // The thread works on impl_, so it must have ended before the delete.
    stop();
    delete impl_;
}

int SimRadio::open()
{
    // The thread polls the descriptors closed below, so it ends first; slave_path_ stays empty
    // until both the pair and the pipe are there.
    stop();
    close_fd(impl_->wake_read);
    close_fd(impl_->wake_write);
    slave_path_.clear();
    if (impl_->pty.open() != 0) return -1;
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        const int saved = errno;
        impl_->pty.close();
        errno = saved;
        return -1;
    }
    impl_->wake_read = pipe_fds[0];
    impl_->wake_write = pipe_fds[1];
    slave_path_ = impl_->pty.slave_path();
    return 0;
}

void SimRadio::start()
{
    // A loop that has ended by itself leaves thread_ joinable, so start() does nothing until
    // stop() has joined it.
    if (thread_.joinable() || impl_->pty.master() < 0) return;
    impl_->stopping.store(false);
    thread_ = std::thread([this] { run(); });
}

void SimRadio::stop()
{
    // The flag is set before the wake byte, so that the woken loop sees it; without the byte, a
    // ppoll with no deadline could sleep on and join would not return.
    impl_->stopping.store(true);
    if (impl_->wake_write >= 0) {
        const char wake = 1;
        if (::write(impl_->wake_write, &wake, 1) < 0) {}  // a full pipe wakes the loop as well
    }
    if (thread_.joinable()) thread_.join();
}

// Each turn does what is due under the lock, collects the earliest deadline in next, and sleeps in
// ppoll without the lock, so that the accessors are not held up. The wait ends on that deadline,
// on traffic at the master or on a byte in the wake pipe, and the next turn works everything out
// afresh.
void SimRadio::run()
{
    Impl &d = *impl_;
    if (d.pty.master() < 0) return;
    // Paced bytes are timed waits of a few hundred microseconds; the default
    // timer slack (50 us per wait) would stretch each of them.
    if (pace_at_line_rate) prctl(PR_SET_TIMERSLACK, 1UL);
    {
        std::lock_guard<std::mutex> guard(d.lock);
        // Only a radio that has heard nothing from the PC yet is put into its loader; after a
        // stop() and start() in mid-session it carries on where it was.
        if (start_with_loader_at > 0 && d.bytes_from_pc == 0 && d.mode() == Mode::Bootstrap) {
            d.loader_speed = start_with_loader_at;
            d.set_mode(Mode::Loader);
        }
    }
    while (!d.stopping.load()) {
        const int64_t now = sim_now_ns();
        int64_t next = SIM_NEVER;
        short master_events = 0;
        {
            std::lock_guard<std::mutex> guard(d.lock);
            d.flush_unwritten();
            const bool reading = d.rx_busy_until_ns <= now;
            if (pace_at_line_rate && reading && d.rx_busy_until_ns != 0) {
                // The last byte is in: take the next one if the PC sent it already.
                d.rx_busy_until_ns = 0;
                d.read_master(now, true);
                // Another byte is on its way in, so reading is out of date: the turn starts over
                // with that byte's end as a deadline.
                if (d.rx_busy_until_ns != 0) continue;
            }
            // A byte the PC sent while this thread was not running is taken
            // before a timer finds the line idle: the radio's own delay is no
            // pause of the PC's.
            if (reading && input_waiting(d.pty.master())) {
                d.read_master(now, false);
                continue;
            }
            next = std::min(next, d.run_timers(now));
            next = std::min(next, d.send_due(now));
            if (reading) {
                // While a paced byte is arriving, POLLIN is left out: bytes already queued would
                // end each wait at once and the loop would spin. The byte's end bounds the wait
                // instead.
                master_events |= POLLIN;
            } else {
                next = std::min(next, d.rx_busy_until_ns);
            }
            // Asked for only with bytes left over, since a master with room is writable at once.
            if (!d.unwritten.empty()) master_events |= POLLOUT;
        }
        struct pollfd fds[2] = {{d.wake_read, POLLIN, 0}, {d.pty.master(), master_events, 0}};
        struct timespec timeout {};
        struct timespec *wait = nullptr;
        if (next != SIM_NEVER) {
            // A deadline already passed gives a zero wait, as ppoll refuses a negative one;
            // 1500000000 ns becomes 1 s and 500000000 ns.
            const int64_t left = std::max<int64_t>(0, next - now);
            timeout.tv_sec = static_cast<time_t>(left / NS_PER_S);
            timeout.tv_nsec = static_cast<long>(left % NS_PER_S);
            wait = &timeout;
        }
        const int ready = ppoll(fds, 2, wait, nullptr);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0 && wait != nullptr && pace_at_line_rate) {
            std::lock_guard<std::mutex> guard(d.lock);
            d.wake_delay.note(next, sim_now_ns());
        }
        if (fds[0].revents & POLLIN) {
            char drain[64];
            // The pipe does not block, so this ends once it is empty; a byte left behind would end
            // the next ppoll at once.
            while (::read(d.wake_read, drain, sizeof drain) > 0) {}
        }
        if (fds[1].revents & POLLNVAL) break;
        if (fds[1].revents & POLLIN) {
            std::lock_guard<std::mutex> guard(d.lock);
            d.read_master(sim_now_ns(), false);
        } else if (fds[1].revents & (POLLHUP | POLLERR)) {
            struct timespec pause {0, HANGUP_PAUSE_MS * 1000000L};
            nanosleep(&pause, nullptr);
        }
    }
}

bool SimRadio::load_memory_file(const std::string &path)
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return sim_memory_load_file(impl_->memory(), path);
}

bool SimRadio::save_memory_file(const std::string &path) const
{
    // Held while the file is written, so that the file shows the memories at one moment; the
    // radio's thread waits meanwhile if it needs the lock.
    std::lock_guard<std::mutex> guard(impl_->lock);
    return sim_memory_save_file(impl_->memory(), path);
}

std::vector<uint8_t> SimRadio::peek(int memory_code, uint32_t address, size_t length) const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    std::vector<uint8_t> out;
    sim_memory_read(impl_->memory(), memory_code, address, length, out);
    return out;
}

bool SimRadio::poke(int memory_code, uint32_t address, const std::vector<uint8_t> &bytes)
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return sim_memory_store(impl_->memory(), memory_code, address, bytes.data(), bytes.size());
}

void SimRadio::power_cycle()
{
    {
        std::lock_guard<std::mutex> guard(impl_->lock);
        impl_->power_off(sim_now_ns());
        impl_->set_mode(Mode::Bootstrap);
    }
    // Wakes the loop, which may be asleep on a deadline set before the cut. Done after the lock is
    // released, so that the thread need not wait for it.
    if (impl_->wake_write >= 0) {
        const char wake = 1;
        if (::write(impl_->wake_write, &wake, 1) < 0) {}
    }
}

void SimRadio::disconnect()
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->power_off(sim_now_ns());
    impl_->unplugged = true;
}

void SimRadio::connect()
{
    {
        std::lock_guard<std::mutex> guard(impl_->lock);
        // On a radio already plugged in nothing changes, so a repeated connect() does not reset a
        // running loader.
        if (impl_->unplugged) {
            impl_->unplugged = false;
            impl_->set_mode(Mode::Bootstrap);
        }
    }
    if (impl_->wake_write >= 0) {
        const char wake = 1;
        if (::write(impl_->wake_write, &wake, 1) < 0) {}
    }
}

bool SimRadio::connected() const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return !impl_->unplugged;
}

std::vector<uint8_t> SimRadio::received_loader() const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->bootstrap.image;
}

long SimRadio::loader_speed() const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->loader_speed;
}

std::vector<std::string> SimRadio::speed_errors() const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->speed_errors;
}

std::vector<SimTranscriptEntry> SimRadio::transcript() const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    // The copy is made before the guard lets go, so the caller holds a snapshot that the running
    // radio no longer changes.
    return impl_->transcript;
}

std::vector<std::vector<uint8_t>> SimRadio::service_frames() const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->frames;
}

// service_frames() also keeps frames that got no answer, so its size can be larger than this
// count.
long SimRadio::frames_handled() const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->frames_handled;
}

bool SimRadio::extension_running() const
{
    std::lock_guard<std::mutex> guard(impl_->lock);
    return impl_->service.extension_running;
}
