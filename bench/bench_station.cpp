// A station's batch against one radio alone: mptupg --station -BD on a
// pseudo-terminal, as a technician runs it, with 1, 2, 4 and 8 demonstration
// radios (simulated, pacing every byte at the line rate both ways), each on
// its own pseudo-terminal. The batch is timed from the station's start to the
// last attempt's line in the service log, so it includes the start-up check
// of the packed file and the probe that finds each radio.
//
// Printed for each batch, as ratios:
//   wall     the batch's time against the time of the batch of one radio
//            (goal: at most 1.05 with 8 radios: the ports do not slow each
//            other down)
//   cpu      processor time of the station and its port processes as a share
//            of the wall time (they wait in poll(2) and never spin)
//   memory   the resident memory of the station and its port processes
//            together, and of the largest, at the end of the batch
//
//   bench_station [--radios N]...   (default 1 2 4 8)
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "sim/radio_profile.h"
#include "sim/sim_radio.h"

namespace {

const std::string BIN = MPT_BINARY_DIR;
constexpr double WALL_RATIO_GOAL = 1.05;  // with 8 radios
constexpr int BATCH_TIMEOUT_S = 600;
constexpr int EXIT_TIMEOUT_MS = 20000;
constexpr const char *LOG_FILE = "mptupg.log";
constexpr long KIB_PER_MIB = 1024;

using Clock = std::chrono::steady_clock;

// Lines of the service log after its header, and how many of them say 0.
void log_lines(int &lines, int &upgraded)
{
    std::ifstream log(LOG_FILE);
    lines = upgraded = 0;
    std::string line;
    if (!std::getline(log, line)) return;  // the header
    while (std::getline(log, line)) {
        ++lines;
        // start, seconds, serial, model, type, flash, from, reached, result
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i < 9 && std::getline(fields, field, '\t'); ++i) {}
        if (field == "0") ++upgraded;
    }
}

// VmRSS of a process, in KiB; 0 when it has gone.
long resident_kib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

std::vector<pid_t> children_of(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> children;
    for (long child; in >> child;) children.push_back(static_cast<pid_t>(child));
    return children;
}

struct Batch {
    bool ok = false;
    double wall_s = 0;
    double cpu_s = 0;
    long total_kib = 0;
    long largest_kib = 0;
};

// Reads and drops what the station draws, for up to ms.
void drain(int master, int ms)
{
    struct pollfd p {master, POLLIN, 0};
    char buffer[4096];
    if (poll(&p, 1, ms) > 0 && read(master, buffer, sizeof buffer) <= 0) usleep(static_cast<useconds_t>(ms) * 1000);
}

Batch run_batch(int radios)
{
    Batch batch;
    BenchDirectory dir;
    if (!dir.ok()) return batch;
    if (std::system((BIN + "/mkimage --pattern -o mpt_stg4.img >/dev/null").c_str()) != 0) return batch;

    std::vector<std::unique_ptr<SimRadio>> sims;
    std::vector<std::string> args = {BIN + "/mptupg", "--station", "-BD"};
    for (int i = 0; i < radios; ++i) {
        auto radio = std::make_unique<SimRadio>();
        RadioProfile profile = demo_radio_profile();
        profile.internal.serial_number = "BENCH0000" + std::to_string(i);
        if (!apply_radio_profile(profile, *radio).empty() || radio->open() != 0) return batch;
        radio->pace_at_line_rate = true;
        radio->start();
        args.push_back(radio->slave_path());
        sims.push_back(std::move(radio));
    }

    struct winsize size {};
    size.ws_col = 80;
    size.ws_row = 25;
    int master = -1;
    const Clock::time_point began = Clock::now();
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        setenv("TERM", "xterm", 1);
        std::vector<char *> argv;
        for (std::string &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) return batch;

    int lines = 0;
    int upgraded = 0;
    while (lines < radios && Clock::now() - began < std::chrono::seconds(BATCH_TIMEOUT_S)) {
        drain(master, 20);
        log_lines(lines, upgraded);
    }
    batch.wall_s = std::chrono::duration<double>(Clock::now() - began).count();
    batch.largest_kib = resident_kib(pid);
    batch.total_kib = batch.largest_kib;
    for (const pid_t child : children_of(pid)) {
        const long kib = resident_kib(child);
        batch.total_kib += kib;
        batch.largest_kib = std::max(batch.largest_kib, kib);
    }

    if (write(master, "\x1b", 1) != 1) kill(pid, SIGTERM);
    int status = 0;
    for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; waited += 20) {
        if (waited > EXIT_TIMEOUT_MS) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        drain(master, 20);
    }
    close(master);
    struct rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);  // the station and the port processes it reaped
    batch.cpu_s = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    batch.ok = lines == radios && upgraded == radios;
    for (auto &radio : sims) radio->stop();
    return batch;
}

}  // namespace

int main(int argc, char **argv)
{
    std::vector<int> counts;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--radios") counts.push_back(std::atoi(argv[i + 1]));
    if (counts.empty()) counts = {1, 2, 4, 8};
    if (counts.front() != 1) counts.insert(counts.begin(), 1);
    lower_timer_slack();

    double one_radio_s = 0;
    double cpu_before = 0;
    bool all_good = true;
    std::printf("radios   wall s   wall / one radio   cpu share   memory MiB (all / largest)\n");
    for (const int radios : counts) {
        const Batch batch = run_batch(radios);
        // RUSAGE_CHILDREN adds up over the batches: this batch's is the difference.
        const double cpu = batch.cpu_s - cpu_before;
        cpu_before = batch.cpu_s;
        if (radios == 1) one_radio_s = batch.wall_s;
        const double ratio = one_radio_s > 0 ? batch.wall_s / one_radio_s : 0;
        std::printf("%6d %8.1f %18.3f %11.4f %10.1f / %.1f%s\n", radios, batch.wall_s, ratio,
                    batch.wall_s > 0 ? cpu / batch.wall_s : 0, static_cast<double>(batch.total_kib) / KIB_PER_MIB,
                    static_cast<double>(batch.largest_kib) / KIB_PER_MIB, batch.ok ? "" : "   NOT ALL UPGRADED");
        all_good = all_good && batch.ok && (radios != 8 || ratio <= WALL_RATIO_GOAL);
    }
    std::printf("goal: wall / one radio at most %.2f with 8 radios\n", WALL_RATIO_GOAL);
    return all_good ? 0 : 1;
}
