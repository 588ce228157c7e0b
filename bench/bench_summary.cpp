// mptupg --summary on a depot's service log of years (120 MB: half a million
// attempts on 5000 radios), against `wc -l` of the same file, the least any
// reader of the whole file can take. Prints the times, their ratio and the
// peak memory of each; the goal is at most twice wc's time and 16 MiB.
//   bench_summary [MEGABYTES]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

constexpr int RADIOS = 5000;
constexpr int RUNS = 5;  // the best of these counts: the file is in the page cache
const std::string BIN = MPT_BINARY_DIR;

struct Outcome {
    const char *reached, *result, *words;
};
const Outcome OUTCOMES[] = {
    {"2", "33", "COMUNICATIONS ERROR DETECTED"},
    {"6", "0", "Upgrade successfully completed."},
    {"0", "210", "RADIO IS ALREADY UPGRADED"},
    {"4", "29", "COMUNICATIONS ERROR DETECTED"},
    {"0", "203", "UNRECOGNIZED RADIO MODEL DETECTED"},
};

// A log of about megabytes MB in lines as mptupg writes them.
bool write_log(const char *path, long megabytes)
{
    FILE *out = std::fopen(path, "w");
    if (out == nullptr) return false;
    std::fputs("start\tseconds\tserial\tmodel\ttype\tflash\tfrom\treached\tresult\twords\tcodeplug\tarchive\twhy"
               "\tport\trelease\tstamp\tcame_from\tprogrammed\tdetail\tfrom_step\treached_step\n",
               out);
    const long target = megabytes * 1024 * 1024;
    unsigned seed = 1;
    for (long written = 0, n = 0; written < target; ++n) {
        seed = seed * 1103515245u + 12345u;
        const int radio = static_cast<int>((seed >> 8) % RADIOS);
        const Outcome &o = OUTCOMES[(seed >> 4) % (sizeof OUTCOMES / sizeof OUTCOMES[0])];
        const int length = std::fprintf(
            out,
            "2026-03-%02ld %02ld:%02ld:00\t%ld.%ld\t%010d\tQX4MJ08D6A00\t8\t1905000A00-O\t0\t%s\t%s\t%s\tconverted"
            "\tcodeplugs/%010d-20260304-102201.img\t-\t/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K5Q3D-if00-port0"
            "\tR06.00.47\t0x36ED15AE 1999-03-15 14:14:06 UTC\t1905000A00-O\t1905009A00-O\t-\tnot begun\tfinished\n",
            1 + n % 28, n % 24, n % 60, 60 + n % 90, n % 10, radio, o.reached, o.result, o.words, radio);
        if (length < 0) break;
        written += length;
    }
    return std::fclose(out) == 0;
}

struct Run {
    double seconds = 0;
    long peak_kib = 0;
    bool ok = false;
};

// Runs the program with its output to /dev/null: wall time and peak memory.
Run run(const std::vector<std::string> &argv)
{
    Run best;
    for (int i = 0; i < RUNS; ++i) {
        const auto begun = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
            std::vector<char *> args;
            for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        int status = 0;
        struct rusage usage {};
        if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return best;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return best;
        if (!best.ok || seconds < best.seconds) best.seconds = seconds;
        if (usage.ru_maxrss > best.peak_kib) best.peak_kib = usage.ru_maxrss;
        best.ok = true;
    }
    return best;
}

}  // namespace

int main(int argc, char **argv)
{
    const long megabytes = argc > 1 ? std::atol(argv[1]) : 120;
    BenchDirectory dir;
    if (!dir.ok() || megabytes <= 0 || !write_log("mptupg.log", megabytes)) {
        std::fprintf(stderr, "bench_summary: cannot write the log\n");
        return 1;
    }
    const Run wc = run({"wc", "-l", "mptupg.log"});
    const Run summary = run({BIN + "/mptupg", "--summary", "mptupg.log"});
    if (!wc.ok || !summary.ok) {
        std::fprintf(stderr, "bench_summary: a run failed\n");
        return 1;
    }
    std::printf("log of %ld MB, %d radios (best of %d runs)\n", megabytes, RADIOS, RUNS);
    std::printf("wc -l              %7.3f s  peak %6.1f MiB\n", wc.seconds, wc.peak_kib / 1024.0);
    std::printf("mptupg --summary   %7.3f s  peak %6.1f MiB\n", summary.seconds, summary.peak_kib / 1024.0);
    std::printf("time ratio %.2f (goal at most 2), peak %.1f MiB (goal at most 16)\n", summary.seconds / wc.seconds,
                summary.peak_kib / 1024.0);
    return 0;
}
