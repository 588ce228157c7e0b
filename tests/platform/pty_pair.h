// A pseudo-terminal pair for the platform tests: the test holds the master, the
// code under test opens the slave by its path. Includes no termios header, so
// that a test may use either <termios.h> or <asm/termbits.h> beside it.
#ifndef TESTS_PLATFORM_PTY_PAIR_H
#define TESTS_PLATFORM_PTY_PAIR_H

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

class PtyPair {
public:
    PtyPair()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        const char *name = ptsname(master_);
        if (name != nullptr) slave_path_ = name;
    }
    ~PtyPair() { close_master(); }
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool ok() const { return master_ >= 0 && !slave_path_.empty(); }
    int master() const { return master_; }
    const std::string &slave_path() const { return slave_path_; }
    void close_master()
    {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

    bool send(const std::string &bytes) const
    {
        return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

    // What the slave side wrote, until n bytes came or timeout_ms passed.
    std::string receive(std::size_t n, int timeout_ms) const
    {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (got.size() < n) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) break;
            struct pollfd p = {master_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
            char chunk[4096];
            const ssize_t r = ::read(master_, chunk, sizeof chunk);
            if (r <= 0) break;
            got.append(chunk, static_cast<std::size_t>(r));
        }
        return got;
    }

private:
    int master_ = -1;
    std::string slave_path_;
};

#endif
