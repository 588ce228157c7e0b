// What the benchmarks share: a scratch directory to run in, removed with its
// files at the end, and the timer slack that the paced simulated radio needs.
#ifndef BENCH_BENCH_SUPPORT_H
#define BENCH_BENCH_SUPPORT_H

#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

class BenchDirectory {
public:
    BenchDirectory()
    {
        char pattern[] = "/tmp/mpt-bench-XXXXXX";
        if (mkdtemp(pattern) != nullptr && chdir(pattern) == 0) path_ = pattern;
        else std::perror("scratch directory");
    }
    ~BenchDirectory()
    {
        if (path_.empty()) return;
        std::error_code ignored;
        std::filesystem::current_path("/", ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    BenchDirectory(const BenchDirectory &) = delete;
    BenchDirectory &operator=(const BenchDirectory &) = delete;

    bool ok() const { return !path_.empty(); }

private:
    std::string path_;
};

// The simulated radio paces its bytes with timed waits; the kernel's default
// timer slack (50 us) would stretch each of them and be counted against the PC.
// Threads started after this call inherit it.
inline void lower_timer_slack() { prctl(PR_SET_TIMERSLACK, 1UL); }

#endif
