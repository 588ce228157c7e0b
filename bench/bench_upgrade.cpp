// The whole upgrade of the demonstration radio (model type 8 without M_8, an
// earlier application, a layout-0x33 codeplug with two entries) by mptupg,
// run as a child process on a pseudo-terminal as a technician runs it, against
// the simulated radio pacing every byte at the line rate in both directions.
//
// The time from the key press (the upgrading screen) to the success screen is
// compared with the wire time of every byte that crossed the line, in both
// directions, from the radio's transcript: 10 bits a byte at the line speed the
// byte went at (the bootstrap download at 4114 bits/s, the rest at the link
// speed). The PC should add next to nothing: ratio at most 1.02. Its processor
// time over the upgrade shows that it waits without spinning: at most 2 % of
// the wall time. Its peak resident memory (getrusage of the child, and the
// program's own high-water mark from /proc): at most 4 MiB.
//
//   bench_upgrade [--speed BITS]... [--trace]
//
// Without --speed both 19200 and 115200 bits/s are run (-B8 and -Bd); the
// upgrade takes about 2.5 minutes at 19200 bits/s and 30 s at 115200.
// --trace runs each speed a second time with the wire trace on (MPTUPG_TRACE)
// and prints what the trace costs: the difference of the two wall times as a
// share of the wire time (limit 1 %), and the trace's size.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <atomic>
#include <vector>

#include "bench/bench_support.h"
#include "sim/radio_profile.h"
#include "sim/sim_radio.h"

namespace {

const std::string BIN = MPT_BINARY_DIR;
constexpr double BITS_PER_CHARACTER = 10.0;  // start, 8 data, stop
constexpr double RATIO_LIMIT = 1.02;
constexpr double CPU_SHARE_LIMIT = 0.02;
constexpr double RSS_LIMIT_MIB = 4.0;
constexpr double TRACE_OVERHEAD_LIMIT = 0.01;  // of the wire time
constexpr const char *TRACE_FILE = "bench.trace";
constexpr long BOOTSTRAP_SPEED = 4114;
constexpr int TONE_WAIT_MS = 500;          // a screen's tone is over before its key
constexpr int SCREEN_TIMEOUT_MS = 20000;
constexpr int UPGRADE_TIMEOUT_MS = 900000;
constexpr int KEY_TRIES = 20;
constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLUMNS = 80;

const char *const IDLE_PROMPT = "Press any key to start the upgrade or ESC to exit utility";
const char *const UPGRADING = "UPGRADING RADIO";
const char *const SUCCESS = "Upgrade successfully completed.";
const char *const FAILURE = "Error Code : ";

struct SpeedOption {
    long speed;
    const char *option;
};
const SpeedOption SPEEDS[] = {{19200, "-B8"}, {115200, "-Bd"}};

// mptupg on a pseudo-terminal of 80 x 25; what it draws is kept as text.
class Child {
public:
    // trace: the wire trace's file, or empty for none.
    bool spawn(const std::string &port, const char *option, const std::string &trace)
    {
        struct winsize size {};
        size.ws_row = SCREEN_ROWS;
        size.ws_col = SCREEN_COLUMNS;
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            setenv("LANG", "C.UTF-8", 1);
            setenv("TERM", "xterm", 1);
            setenv("MPTUPG_COM1", port.c_str(), 1);
            if (!trace.empty()) setenv("MPTUPG_TRACE", trace.c_str(), 1);
            const std::string program = BIN + "/mptupg";
            execl(program.c_str(), program.c_str(), option, static_cast<char *>(nullptr));
            _exit(127);
        }
        return pid_ > 0;
    }
    ~Child()
    {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }

    // Reads until text appears after position from; its position, or npos.
    size_t wait_for(const std::string &text, size_t from, int timeout_ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            const size_t at = out_.find(text, from);
            if (at != std::string::npos) return at;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) return std::string::npos;
            read_some(static_cast<int>(left));
        }
    }
    // The first of two texts after from: 0 or 1, -1 when neither came.
    int wait_for_either(const std::string &a, const std::string &b, size_t from, int timeout_ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            if (out_.find(a, from) != std::string::npos) return 0;
            if (out_.find(b, from) != std::string::npos) return 1;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) return -1;
            read_some(static_cast<int>(left));
        }
    }
    // Strikes key once the screen's tone is over, again until text shows.
    bool strike(const char *key, const std::string &text, size_t from)
    {
        for (int i = 0; i < KEY_TRIES; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(TONE_WAIT_MS));
            if (write(master_, key, std::strlen(key)) < 0) return false;
            if (wait_for(text, from, TONE_WAIT_MS) != std::string::npos) return true;
        }
        return false;
    }
    // ESC on the idle screen until the program ends; its resource use.
    bool exit(struct rusage &usage)
    {
        for (int i = 0; i < KEY_TRIES; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(TONE_WAIT_MS));
            if (write(master_, "\x1b", 1) < 0) return false;
            read_some(TONE_WAIT_MS);
            int status = 0;
            if (wait4(pid_, &status, WNOHANG, &usage) == pid_) {
                reaped_ = true;
                return WIFEXITED(status) && WEXITSTATUS(status) == 0;
            }
        }
        return false;
    }
    // Processor time the program has used so far, from /proc.
    double cpu_seconds() const
    {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t close_paren = text.rfind(')');
        if (close_paren == std::string::npos) return -1;
        // Fields after the name: state (3), ..., utime (14), stime (15).
        unsigned long utime = 0, stime = 0;
        if (std::sscanf(text.c_str() + close_paren + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
                        &utime, &stime) != 2)
            return -1;
        return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    // The peak resident memory of the program since it was started (exec), from
    // /proc; getrusage of the child also counts what the copy of this process
    // that the fork made held before the exec.
    double peak_rss_mib() const
    {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;  // kB
        return -1;
    }
    size_t length() const { return out_.size(); }
    std::string text_at(size_t at, size_t n) const { return out_.substr(at, n); }

private:
    void read_some(int timeout_ms)
    {
        struct pollfd p {master_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) return;
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) out_.append(buffer, static_cast<size_t>(n));
    }

    pid_t pid_ = -1;
    int master_ = -1;
    bool reaped_ = false;
    std::string out_;
};

struct Outcome {
    bool ok = false;
    double wall_s = 0;
    double wire_s = 0;
    double bootstrap_wire_s = 0;
    double to_loader_wall_s = 0;  // from the key to the loader running
    double to_loader_wire_s = 0;  // wire time of the bytes before the loader ran
    size_t loader_bytes = 0;
    long bytes = 0;
    long frames = 0;
    double cpu_s = 0;        // over the upgrade
    double life_cpu_s = 0;   // over the program's whole life (getrusage)
    double peak_rss_mib = 0;    // VmHWM of the program
    double rusage_rss_mib = 0;  // ru_maxrss of the child
};

// Watches the radio for the moment its loader starts: the end of the
// bootstrap download, and the count of bytes that crossed the line by then.
class LoaderWatch {
public:
    explicit LoaderWatch(const SimRadio &radio) : thread_([this, &radio] { run(radio); }) {}
    ~LoaderWatch() { finish(); }
    void finish()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // Valid after finish().
    std::chrono::steady_clock::time_point at{};
    size_t bytes = 0;

private:
    void run(const SimRadio &radio)
    {
        while (!stop_ && radio.mode() != SimRadio::Mode::Loader)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        at = std::chrono::steady_clock::now();
        bytes = radio.transcript().size();
    }
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

bool run_upgrade(Child &child, SimRadio &radio, const SpeedOption &s, const std::string &trace, Outcome &o)
{
    if (!child.spawn(radio.slave_path(), s.option, trace)) return false;
    if (child.wait_for(IDLE_PROMPT, 0, SCREEN_TIMEOUT_MS) == std::string::npos) return false;
    const size_t idle_end = child.length();
    LoaderWatch loader(radio);
    if (!child.strike(" ", UPGRADING, idle_end)) return false;
    const auto started = std::chrono::steady_clock::now();
    const double cpu_started = child.cpu_seconds();
    const int end = child.wait_for_either(SUCCESS, FAILURE, idle_end, UPGRADE_TIMEOUT_MS);
    o.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    o.cpu_s = child.cpu_seconds() - cpu_started;
    loader.finish();
    o.to_loader_wall_s = std::chrono::duration<double>(loader.at - started).count();
    o.loader_bytes = loader.bytes;
    if (end != 0) {
        const size_t at = end == 1 ? child.wait_for(FAILURE, idle_end, 0) : std::string::npos;
        if (at == std::string::npos)
            std::fprintf(stderr, "at %ld bits/s the upgrade did not end\n", s.speed);
        else
            std::fprintf(stderr, "at %ld bits/s the upgrade failed with code %d\n", s.speed,
                         std::atoi(child.text_at(at + std::strlen(FAILURE), 6).c_str()));
        return false;
    }
    const size_t success_end = child.length();
    if (!child.strike(" ", IDLE_PROMPT, success_end)) return false;
    o.peak_rss_mib = child.peak_rss_mib();
    struct rusage usage {};
    if (!child.exit(usage)) return false;
    o.life_cpu_s = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    o.rusage_rss_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB
    return true;
}

Outcome upgrade_at(const SpeedOption &s, const std::string &trace = "")
{
    Outcome o;
    SimRadio radio;
    radio.pace_at_line_rate = true;
    const std::string problem = apply_radio_profile(demo_radio_profile(), radio);
    if (!problem.empty() || radio.open() != 0) {
        std::fprintf(stderr, "simulated radio: %s\n", problem.empty() ? std::strerror(errno) : problem.c_str());
        return o;
    }
    radio.start();
    {
        Child child;
        o.ok = run_upgrade(child, radio, s, trace, o);
    }
    radio.stop();
    for (const SimTranscriptEntry &e : radio.transcript()) {
        const double t = BITS_PER_CHARACTER / static_cast<double>(e.pc_line_speed);
        if (static_cast<size_t>(o.bytes) < o.loader_bytes) o.to_loader_wire_s += t;
        o.wire_s += t;
        if (e.pc_line_speed == BOOTSTRAP_SPEED) o.bootstrap_wire_s += t;
        ++o.bytes;
    }
    o.frames = static_cast<long>(radio.service_frames().size());
    if (!radio.speed_errors().empty()) {
        std::fprintf(stderr, "speed error: %s\n", radio.speed_errors().front().c_str());
        o.ok = false;
    }
    return o;
}

// The same upgrade with the wire trace on, against the run without it.
bool trace_cost_at(const SpeedOption &s, const Outcome &plain)
{
    const Outcome o = upgrade_at(s, TRACE_FILE);
    if (!o.ok) return false;
    struct stat file {};
    const long long size = stat(TRACE_FILE, &file) == 0 ? static_cast<long long>(file.st_size) : -1;
    const double overhead = (o.wall_s - plain.wall_s) / plain.wire_s;
    std::printf("  with the wire trace (MPTUPG_TRACE): %.2f s against %.2f s without, ratio %.4f; the trace costs "
                "%+.3f s = %+.2f %% of the wire time (limit %.0f %%); trace %lld bytes; CPU %.2f s over the upgrade\n",
                o.wall_s, plain.wall_s, o.wall_s / o.wire_s, o.wall_s - plain.wall_s, 100 * overhead,
                100 * TRACE_OVERHEAD_LIMIT, size, o.cpu_s);
    return overhead <= TRACE_OVERHEAD_LIMIT;
}

}  // namespace

int main(int argc, char **argv)
{
    std::vector<SpeedOption> speeds;
    bool trace = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--trace") == 0) {
            trace = true;
            continue;
        }
        const bool speed_given = std::strcmp(argv[i], "--speed") == 0 && i + 1 < argc;
        const long speed = speed_given ? std::strtol(argv[++i], nullptr, 10) : 0;
        bool known = false;
        for (const SpeedOption &s : SPEEDS) {
            if (s.speed != speed) continue;
            speeds.push_back(s);
            known = true;
        }
        if (!known) {
            std::fprintf(stderr, "usage: bench_upgrade [--speed 19200|115200]... [--trace]\n");
            return 1;
        }
    }
    if (speeds.empty()) speeds.assign(std::begin(SPEEDS), std::end(SPEEDS));

    BenchDirectory directory;
    if (!directory.ok()) return 1;
    const std::string make_image = BIN + "/mkimage --pattern -o mpt_stg4.img";
    if (std::system(make_image.c_str()) != 0) return 1;
    lower_timer_slack();

    bool within = true;
    for (const SpeedOption &s : speeds) {
        const Outcome o = upgrade_at(s);
        if (!o.ok) {
            within = false;
            continue;
        }
        const double ratio = o.wall_s / o.wire_s;
        const double cpu_share = o.cpu_s / o.wall_s;
        std::printf("whole upgrade at %ld bits/s (%s): %.2f s; wire time %.2f s of %ld bytes in both directions "
                    "(%.2f s of them the bootstrap download at %ld bits/s), %ld service frames; ratio %.4f (limit %.2f)\n",
                    s.speed, s.option, o.wall_s, o.wire_s, o.bytes, o.bootstrap_wire_s, BOOTSTRAP_SPEED, o.frames,
                    ratio, RATIO_LIMIT);
        std::printf("  mptupg CPU %.2f s over the upgrade = %.2f %% of the wall time (limit %.0f %%); "
                    "%.2f s over its whole run (getrusage)\n",
                    o.cpu_s, 100 * cpu_share, 100 * CPU_SHARE_LIMIT, o.life_cpu_s);
        std::printf("  peak resident memory, getrusage of the child: %.2f MiB (limit %.0f MiB); an upper bound, as it "
                    "also counts the forked copy of this program before mptupg ran in it: mptupg's own peak is %.2f MiB\n",
                    o.rusage_rss_mib, RSS_LIMIT_MIB, o.peak_rss_mib);
        std::printf("  of which the bootstrap download up to the loader's start: %.3f s against %.3f s of wire time "
                    "(the rest: %.3f s against %.3f s, ratio %.4f)\n",
                    o.to_loader_wall_s, o.to_loader_wire_s, o.wall_s - o.to_loader_wall_s, o.wire_s - o.to_loader_wire_s,
                    (o.wall_s - o.to_loader_wall_s) / (o.wire_s - o.to_loader_wire_s));
        within = within && ratio <= RATIO_LIMIT && cpu_share <= CPU_SHARE_LIMIT && o.rusage_rss_mib <= RSS_LIMIT_MIB;
        if (trace) within = trace_cost_at(s, o) && within;
    }
    return within ? 0 : 2;
}
