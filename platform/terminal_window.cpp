#include "platform/terminal_window.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

int wake_pipe[2] = {-1, -1};
volatile sig_atomic_t changes = 0;
void (*change_action)() = nullptr;

void on_window_change(int) { note_window_change(); }

}  // namespace

void note_window_change()
{
    // The handler may interrupt code between a failed call and its look at errno, which the write
    // could overwrite.
    const int saved_errno = errno;
    changes = changes + 1;
    const char byte = 1;
    // A full pipe already says that the window changed.
    if (wake_pipe[1] >= 0 && ::write(wake_pipe[1], &byte, 1) < 0) {
    }
    errno = saved_errno;
}

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

bool window_size(int fd, WindowSize &size)
{
    struct winsize w {};
    if (::ioctl(fd, TIOCGWINSZ, &w) != 0 || w.ws_col == 0 || w.ws_row == 0) return false;
    size.columns = w.ws_col;
    size.rows = w.ws_row;
    return true;
}

std::vector<std::string> wrap_on_words(const std::string &text, int columns)
{
    std::vector<std::string> lines;
    const std::size_t width = columns > 0 ? static_cast<std::size_t>(columns) : 1;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && text[at] == ' ') ++at;
        if (at >= text.size()) break;
        std::size_t end = at + width;
        if (end >= text.size()) {
            end = text.size();
        } else if (text[end] != ' ') {
            // Back to the last blank of the line; a word longer than the line is cut.
            const std::size_t blank = text.rfind(' ', end);
            // "ab cdef" at width 4 breaks at blank 2, giving "ab" and "cdef". A blank before at
            // belongs to an earlier line; taking it would move end backwards.
            if (blank != std::string::npos && blank > at) end = blank;
        }
        std::size_t last = end;
        while (last > at && text[last - 1] == ' ') --last;
        lines.push_back(text.substr(at, last - at));
        at = end;
    }
    return lines;
}

void watch_window_changes()
{
    if (wake_pipe[0] >= 0) return;
    // Non-blocking at both ends: a full pipe cannot hang the handler, and the drain stops once the
    // pipe is empty.
    if (::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_pipe[0] = wake_pipe[1] = -1;
        return;
    }
    struct sigaction action {};
    action.sa_handler = on_window_change;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGWINCH, &action, nullptr);
}

int window_change_fd() { return wake_pipe[0]; }

unsigned long window_change_count() { return static_cast<unsigned long>(changes); }

void set_window_change_action(void (*action)()) { change_action = action; }

void take_window_change()
{
    char drain[64];
    if (wake_pipe[0] >= 0)
        while (::read(wake_pipe[0], drain, sizeof drain) > 0) {
        }
    // Drained first, so a resize during the action leaves a new byte and wakes the next wait.
    if (change_action != nullptr) change_action();
}
