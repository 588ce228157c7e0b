// Runs a program on a pseudo-terminal of 80 x 25, as a technician's terminal
// would: keys go in through the master, and what the program draws is read
// into a VtScreen.
#ifndef TESTS_SUPPORT_PTY_PROCESS_H
#define TESTS_SUPPORT_PTY_PROCESS_H

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/vt_screen.h"

class PtyProcess {
public:
    using Environment = std::vector<std::pair<std::string, std::string>>;

    PtyProcess(const std::string &program, const std::vector<std::string> &args,
               const std::string &directory, const Environment &environment)
    {
        struct winsize size {};
        size.ws_row = VtScreen::ROWS;
        size.ws_col = VtScreen::COLUMNS;
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            if (chdir(directory.c_str()) != 0) _exit(126);
            setenv("LANG", "C.UTF-8", 1);
            setenv("TERM", "xterm", 1);
            for (const auto &[name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
            std::vector<char *> argv;
            argv.push_back(const_cast<char *>(program.c_str()));
            for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }

    ~PtyProcess()
    {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }

    bool started() const { return pid_ > 0 && master_ >= 0; }

    void send(const std::string &keys)
    {
        if (write(master_, keys.data(), keys.size()) < 0) {}
    }

    // Reads what the program draws until pred holds or timeout_ms pass.
    bool wait_until(const std::function<bool(const VtScreen &)> &pred, int timeout_ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (!pred(screen)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) return false;
            if (!read_some(static_cast<int>(left))) return pred(screen);
        }
        return true;
    }
    bool wait_for_text(const std::string &text, int timeout_ms)
    {
        return wait_until([&](const VtScreen &s) { return s.contains(text); }, timeout_ms);
    }

    // The exit status, or -1 when the program did not end in time.
    int wait_exit(int timeout_ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            int status = 0;
            const pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                exited_ = true;
                while (read_some(50)) {}
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() >= deadline) return -1;
            read_some(20);
        }
    }

    // The terminal settings as the program left them (the master reports the
    // slave's settings).
    struct termios terminal_settings() const
    {
        struct termios t {};
        tcgetattr(master_, &t);
        return t;
    }

    void signal(int sig) { kill(pid_, sig); }

    VtScreen screen;
    std::string output;

private:
    bool read_some(int timeout_ms)
    {
        struct pollfd p { master_, POLLIN, 0 };
        if (poll(&p, 1, timeout_ms) <= 0) return false;
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) return false;
        output.append(buffer, static_cast<size_t>(n));
        screen.feed(std::string(buffer, static_cast<size_t>(n)));
        return true;
    }

    pid_t pid_ = -1;
    int master_ = -1;
    bool exited_ = false;
};

#endif
