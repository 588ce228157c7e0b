// Benchmark: converting a 256 KB S2 application image with the image table
// (forced conversion, as a changed file would be) against srec_cat filling the
// same text to 256 KB of 0xFF. Prints both times and the ratio ours / srec_cat.
//
//   bench_srec_convert [runs]     (default 20; runs in a scratch directory)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "images/fileinfo.h"

// Writes one synthetic S-record file, then times two ways of converting it, one after the other:
// in-process through a table object, and by starting srec_cat as a child process. Both loops read
// the same app.s28 by relative path, so the scratch directory must be entered before the file is
// written. A status variable carries the first failure forward, and every later stage is skipped
// once it is nonzero.
extern "C" char **environ;

namespace {

constexpr uint32_t IMAGE_BYTES = 0x40000;  // an application's slot
constexpr int RECORD_DATA = 32;
constexpr int APPLICATION_SLOT = 5;

void append_pair(std::string &line, unsigned value)
{
    static const char digits[] = "0123456789ABCDEF";
    line += digits[(value >> 4) & 0xF];
    line += digits[value & 0xF];
}

// Covers addresses 0 to 0x3FFFF without gaps in 8192 records; the fixed seed makes the text
// identical on every run.
bool write_application(const char *path)
{
    FILE *out = std::fopen(path, "w");
    if (out == nullptr)
        return false;
    std::fputs("S00600004844521B\n", out);
    uint32_t state = 1;
    for (uint32_t address = 0; address < IMAGE_BYTES; address += RECORD_DATA) {
        // The count byte covers the address, data and checksum bytes: 3 + 32 + 1 = 36, written as
        // 24 in hex.
        const unsigned count = 3 + RECORD_DATA + 1;
        std::string line = "S2";
        append_pair(line, count);
        unsigned sum = count;
        // Address bytes go out high first, and each is also summed: 0x012340 gives 01, 23, 40.
        for (int shift = 16; shift >= 0; shift -= 8) {
            append_pair(line, (address >> shift) & 0xFF);
            sum += (address >> shift) & 0xFF;
        }
        for (int i = 0; i < RECORD_DATA; ++i) {
            // Unsigned arithmetic wraps, so overflow is well defined; seed 1 yields C6 as the
            // first data byte.
            state = state * 1103515245u + 12345u;
            const unsigned b = (state >> 16) & 0xFF;
            append_pair(line, b);
            sum += b;
        }
        // Ones' complement of the sum's low byte; the end record below shows it: 04 + 00 + 00 + 00
        // gives FB.
        append_pair(line, 0xFF - (sum & 0xFF));
        line += '\n';
        std::fputs(line.c_str(), out);
    }
    std::fputs("S804000000FB\n", out);
    // Buffered text may only reach the disk here, so a failed close counts as a failed write.
    return std::fclose(out) == 0;
}

// Returns the exit code, or -1 if the child could not be started or waited for, or ended by a
// signal. The argument pointers borrow from args, which must stay unchanged during the spawn.
int run(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    // A signal can interrupt the wait; retrying keeps the child from being left unreaped.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
    if (runs <= 0) {
        std::fprintf(stderr, "usage: bench_srec_convert [runs]\n");
        return 2;
    }
    BenchDirectory directory;
    if (!directory.ok()) return 1;
    int status = 0;
    if (!write_application("app.s28")) {
        std::fprintf(stderr, "bench_srec_convert: cannot write the S-record file\n");
        status = 1;
    }

    double ours = 0;
    if (status == 0) {
        // Built before the clock starts, so construction is not timed, and reused for all
        // conversions.
        TABLE_STRUCTURE table;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < runs && status == 0; ++i) {
            FILE *stream = nullptr;
            IMAGE_STRUCT *entry = nullptr;
            const int result = table.insert_table_entry(APPLICATION_SLOT, 1, "app.s28", stream, entry);
            if (result != 0) {
                std::fprintf(stderr, "bench_srec_convert: conversion failed with %d\n", result);
                status = 1;
            }
        }
        ours = seconds_since(start);
    }

    double theirs = 0;
    if (status == 0) {
        const std::vector<std::string> args = {"srec_cat", "app.s28", "-fill", "0xFF", "0",
                                               std::to_string(IMAGE_BYTES), "-o", "oracle.bin", "-binary"};
        // This time includes starting a process and writing oracle.bin on each pass.
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < runs && status == 0; ++i) {
            if (run(args) != 0) {
                std::fprintf(stderr, "bench_srec_convert: srec_cat failed or is not installed\n");
                status = 1;
            }
        }
        theirs = seconds_since(start);
    }

    // Status 0 means both loops completed all runs, so dividing by runs gives a true mean.
    if (status == 0) {
        std::printf("256 KB S2 image, %d conversions\n", runs);
        std::printf("build_image: %.3f s (%.2f ms each)\n", ours, 1000 * ours / runs);
        std::printf("srec_cat:    %.3f s (%.2f ms each)\n", theirs, 1000 * theirs / runs);
        std::printf("ratio ours/srec_cat: %.3f\n", ours / theirs);
    }
    return status;
}
