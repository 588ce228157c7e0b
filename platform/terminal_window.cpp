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
    const int saved_errno = errno;
    changes = changes + 1;
    const char byte = 1;
    // A full pipe already says that the window changed.
    if (wake_pipe[1] >= 0 && ::write(wake_pipe[1], &byte, 1) < 0) {
    }
    errno = saved_errno;
}

bool window_size(int fd, WindowSize &size)
{
    struct winsize w {};
    if (::ioctl(fd, TIOCGWINSZ, &w) != 0 || w.ws_col == 0 || w.ws_row == 0) return false;
    size.columns = w.ws_col;
    size.rows = w.ws_row;
    return true;
}

void watch_window_changes()
{
    if (wake_pipe[0] >= 0) return;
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
    if (change_action != nullptr) change_action();
}
