// The start-up check of the packed image file against cat reading the same
// file, each as a whole process (start, read, exit), from the page cache.
//   bench_image_check [RUNS]
// Prints the median wall time of each and their ratio (goal: at most 1.3).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "images/fileinfo.h"
#include "images/packed_image.h"

namespace {

constexpr int DEFAULT_RUNS = 41;

double run_process(const char *path, char *const argv[])
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
        execv(path, argv);
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", path);
        std::exit(1);
    }
    return std::chrono::duration<double>(end - start).count();
}

double median_of(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char **argv)
{
    // The child mode: one check of the file in the current directory.
    if (argc == 2 && std::strcmp(argv[1], "--check") == 0) return TABLE_STRUCTURE().check_image_file() == 0 ? 0 : 1;
    const int runs = argc > 1 ? std::atoi(argv[1]) : DEFAULT_RUNS;
    if (runs < 1) {
        std::fprintf(stderr, "usage: %s [RUNS]\n", argv[0]);
        return 2;
    }
    if (argc == 2 && std::strcmp(argv[1], "--start") == 0) return 0;

    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
    BenchDirectory directory;
    if (!directory.ok()) return 1;
    std::vector<uint8_t> packed = blank_packed_image();
    for (int row = 0; row < IMAGE_LIST_ROWS - 1; ++row) fill_slot_with_pattern(packed, row);
    seal_packed_image(packed);
    std::string error;
    if (!write_file_replacing(PACKED_IMAGE_FILE, packed, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    char cat_path[] = "/bin/cat";
    char file[] = "mpt_stg4.img";
    char check_flag[] = "--check";
    char *cat_argv[] = {cat_path, file, nullptr};
    char *check_argv[] = {self, check_flag, nullptr};
    std::vector<double> cat_times, check_times;
    for (int i = 0; i < runs; ++i) {  // interleaved, so that both see the same machine
        cat_times.push_back(run_process(cat_path, cat_argv));
        check_times.push_back(run_process(self, check_argv));
    }
    const double cat_median = median_of(cat_times);
    const double check_median = median_of(check_times);
    std::printf("cat           %.3f ms\n", cat_median * 1000);
    std::printf("image check   %.3f ms\n", check_median * 1000);
    std::printf("ratio         %.2f (goal <= 1.30)\n", check_median / cat_median);
    return 0;
}
