// A fresh directory for a test's files, made the current directory while the
// fixture lives and removed with its contents afterwards.
#ifndef TESTS_SUPPORT_SCRATCH_DIR_H
#define TESTS_SUPPORT_SCRATCH_DIR_H

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

// Makes the directory when constructed and deletes it when destroyed; with enter false the current
// directory stays as it is. An empty path() means it could not be made or entered, so check that
// before file(), which would then name a file in the root directory.
class ScratchDir {
public:
    explicit ScratchDir(bool enter = true) : entered_(enter)
    {
        char pattern[] = "/tmp/mpt-test-XXXXXX";
        const char *made = mkdtemp(pattern);
        path_ = made ? made : "";
        char here[PATH_MAX];
        if (getcwd(here, sizeof here)) previous_ = here;
        if (entered_ && !path_.empty() && chdir(path_.c_str()) != 0) path_.clear();
    }
    ~ScratchDir()
    {
        // Go back first, so the process does not stay in a deleted directory.
        if (entered_ && !previous_.empty() && chdir(previous_.c_str()) != 0) {}
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    bool entered_;
    std::string path_;
    std::string previous_;
};

#endif
