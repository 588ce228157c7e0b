#include "platform/operator_stop.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <initializer_list>
#include <fcntl.h>
#include <unistd.h>

volatile sig_atomic_t operator_stop_signal_number = 0;

namespace {
// The self-pipe: one byte is written when the stop is noted and never read,
// so every later poll on it returns at once.
int wake_pipe[2] = {-1, -1};
}  // namespace

void note_operator_stop(int signal_number)
{
    if (operator_stop_signal_number != 0 || signal_number == 0) return;
    operator_stop_signal_number = signal_number;
    if (wake_pipe[1] >= 0) {
        const int saved_errno = errno;
        const char byte = 1;
        if (::write(wake_pipe[1], &byte, 1) < 0) {
            // A full pipe is readable already.
        }
        errno = saved_errno;
    }
}

void watch_operator_stop()
{
    if (wake_pipe[0] >= 0) return;
    if (::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
}

int operator_stop_fd() { return wake_pipe[0]; }

void end_by_signal(int signal_number)
{
    std::fflush(nullptr);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal_number);
    _exit(128 + signal_number);  // a signal whose default is not to end the program
}

void clear_operator_stop()
{
    operator_stop_signal_number = 0;
    if (wake_pipe[0] < 0) return;
    char drain[16];
    while (::read(wake_pipe[0], drain, sizeof drain) > 0) {
    }
}

namespace {
void note_stop(int signal_number) { note_operator_stop(signal_number); }
}  // namespace

void take_stop_signals_away_from_terminal()
{
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = note_stop;
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
    action.sa_handler = SIG_IGN;
    for (const int s : {SIGPIPE, SIGWINCH, SIGTSTP, SIGTTOU, SIGTTIN}) sigaction(s, &action, nullptr);
    action.sa_handler = SIG_DFL;
    for (const int s : {SIGQUIT, SIGCONT}) sigaction(s, &action, nullptr);
    watch_operator_stop();
}
