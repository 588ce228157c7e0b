// Runs a program on a pseudo-terminal (80 x 25 unless the test chooses another
// size, and may change it: resize() sets the new size from the master, and the
// kernel sends SIGWINCH to the program), as a technician's terminal would: keys
// go in through the master, and what the program draws is read into a
// VtScreen.
#ifndef TESTS_SUPPORT_PTY_PROCESS_H
#define TESTS_SUPPORT_PTY_PROCESS_H

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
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
               const std::string &directory, const Environment &environment,
               int columns = VtScreen::COLUMNS, int rows = VtScreen::ROWS)
    {
        struct winsize size = window(columns, rows);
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

    PtyProcess(const PtyProcess &) = delete;
    PtyProcess &operator=(const PtyProcess &) = delete;

    bool started() const { return pid_ > 0 && master_ >= 0; }
    pid_t pid() const { return pid_; }

    void resize(int columns, int rows)
    {
        struct winsize size = window(columns, rows);
        ioctl(master_, TIOCSWINSZ, &size);
    }
    // Forgets what was drawn so far: the next wait_for_output looks at what
    // comes after.
    void forget_output() { output.clear(); }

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
    bool wait_for_output(const std::string &text, int timeout_ms)
    {
        return wait_until([&](const VtScreen &) { return output.find(text) != std::string::npos; }, timeout_ms);
    }
    // Reads for ms, whatever comes.
    void pause(int ms) { wait_until([](const VtScreen &) { return false; }, ms); }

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
    static struct winsize window(int columns, int rows)
    {
        struct winsize size {};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        return size;
    }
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
