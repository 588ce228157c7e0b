// Small builders for the image tests: S-record lines with their checksums, a
// packed image file with chosen bytes, and file helpers in a scratch directory.
#ifndef TESTS_IMAGES_IMAGE_FIXTURES_H
#define TESTS_IMAGES_IMAGE_FIXTURES_H

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/program_runner.h"
#include "tests/support/srecord_text.h"
#include "tests/support/scratch_dir.h"

using Bytes = std::vector<uint8_t>;


inline const std::string SREC_HEADER = "S00600004844521B";
inline const std::string SREC_END_S1 = "S9030000FC";
inline const std::string SREC_END_S2 = "S804000000FB";

inline Bytes counting_bytes(size_t n, uint8_t first = 0)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(first + i);
    return b;
}

inline void write_text(const std::string &path, const std::vector<std::string> &lines)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string &l : lines)
        out << l << '\n';
}

inline void write_bytes(const std::string &path, const Bytes &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes read_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool file_exists(const std::string &path)
{
    return std::ifstream(path).good();
}

// Names of the temporary images in the current directory.
inline std::vector<std::string> temporary_images()
{
    std::vector<std::string> names;
    if (DIR *dir = opendir(".")) {
        while (dirent *e = readdir(dir)) {
            const std::string n = e->d_name;
            if (n.rfind("TMP", 0) == 0 && n.size() > 4 && n.compare(n.size() - 4, 4, ".$$$") == 0)
                names.push_back(n);
        }
        closedir(dir);
    }
    return names;
}

// Descriptors open in this process, to show that an operation leaves none open.
inline int open_descriptors()
{
    int n = 0;
    if (DIR *dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr)
            ++n;
        closedir(dir);
    }
    return n;
}

// A valid packed image file's bytes, written here without the code under test:
// stamp 0x36ED15AE, slots 0xFF, the final byte making the XOR zero.
constexpr size_t PACKED_SIZE = 1902597;
inline Bytes valid_packed_bytes()
{
    Bytes b(PACKED_SIZE, 0xFF);
    b[0] = 0x36; b[1] = 0xED; b[2] = 0x15; b[3] = 0xAE;
    b[0x804 + 0x2000] = 0x5A;  // something of the loader extension
    uint8_t x = 0;
    for (size_t i = 0; i + 1 < b.size(); ++i)
        x ^= b[i];
    b.back() = x;
    return b;
}

// Runs a program in the current directory, no shell between; its exit status.
inline int run_program(const std::vector<std::string> &args)
{
    return run_program(args.front(), std::vector<std::string>(args.begin() + 1, args.end()), "", {}).status;
}

// The path of an executable found on PATH, or "".
inline std::string find_on_path(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

// A test in its own scratch directory, the current directory while it runs.
class ImageFilesTest : public ::testing::Test {
protected:
    ScratchDir scratch;
};

#endif
