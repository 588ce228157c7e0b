// What every fuzz target shares: a scratch directory of its own (on a memory
// file system when there is one) that is the current directory while one
// input runs (libFuzzer itself reads its corpus and writes its artifacts
// relative to the directory it was started in), and the meaning check that
// stops the run like a crash, so that libFuzzer keeps the input that broke it.
#ifndef FUZZ_FUZZ_SUPPORT_H
#define FUZZ_FUZZ_SUPPORT_H

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz_support {

inline std::string &scratch_path()
{
    static std::string path;
    return path;
}

inline int &start_directory()
{
    static int fd = -1;
    return fd;
}

inline void leave_scratch()
{
    if (start_directory() >= 0 && fchdir(start_directory()) != 0) std::perror("start directory");
}

inline void remove_scratch()
{
    const std::string &path = scratch_path();
    if (path.empty()) return;
    if (DIR *dir = opendir(path.c_str())) {
        while (const dirent *e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            const std::string file = path + "/" + name;
            if (unlink(file.c_str()) != 0) rmdir(file.c_str());
        }
        closedir(dir);
    }
    if (chdir("/") == 0) rmdir(path.c_str());
}

}  // namespace fuzz_support

// The scratch directory is the current directory while an object of this
// class lives: one per input.
class InScratchDirectory {
public:
    InScratchDirectory()
    {
        std::string &path = fuzz_support::scratch_path();
        if (path.empty()) {
            struct stat st {};
            const char *base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
            std::string pattern = std::string(base) + "/mpt-fuzz-XXXXXX";
            fuzz_support::start_directory() = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (mkdtemp(&pattern[0]) == nullptr || fuzz_support::start_directory() < 0) {
                std::perror("scratch directory");
                std::abort();
            }
            path = pattern;
            std::atexit(fuzz_support::remove_scratch);
        }
        if (chdir(path.c_str()) != 0) {
            std::perror("scratch directory");
            std::abort();
        }
    }
    ~InScratchDirectory() { fuzz_support::leave_scratch(); }
    InScratchDirectory(const InScratchDirectory &) = delete;
    InScratchDirectory &operator=(const InScratchDirectory &) = delete;
};

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "meaning check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            fuzz_support::leave_scratch();                                                         \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

// Names in the current directory that look like the program's temporary images.
inline int temporary_images_here()
{
    int n = 0;
    if (DIR *dir = opendir(".")) {
        while (const dirent *e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name.size() > 7 && name.compare(0, 3, "TMP") == 0 && name.compare(name.size() - 4, 4, ".$$$") == 0)
                ++n;
        }
        closedir(dir);
    }
    return n;
}

#endif
