// A shell's job control in miniature, for the tests of Ctrl-Z and fg:
//
//   job_shell PROGRAM [ARG ...]
//
// runs the program as the foreground job of the terminal on standard input,
// in a process group of its own (a program started straight on a new
// terminal is alone in an orphaned group, where the kernel ignores Ctrl-Z).
// When the job stops, the shell takes the terminal back and writes
// "[stopped]" on it, as a shell tells that a job stopped; on SIGUSR1 (the
// test's fg) it gives the terminal back to the job and continues it. Its exit
// status is the job's, 128 + the signal when the job was killed.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {
constexpr char STOPPED_LINE[] = "\r\n[stopped]\r\n";
constexpr int EXIT_NOT_RUN = 127;
}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) return EXIT_NOT_RUN;
    // A shell changes the terminal's foreground group from its own group.
    ::signal(SIGTTOU, SIG_IGN);
    sigset_t fg;
    sigemptyset(&fg);
    sigaddset(&fg, SIGUSR1);
    ::sigprocmask(SIG_BLOCK, &fg, nullptr);

    const pid_t job = ::fork();
    if (job < 0) return EXIT_NOT_RUN;
    if (job == 0) {
        ::setpgid(0, 0);
        ::tcsetpgrp(STDIN_FILENO, ::getpid());
        ::signal(SIGTTOU, SIG_DFL);
        ::sigprocmask(SIG_UNBLOCK, &fg, nullptr);
        ::execv(argv[1], argv + 1);
        _exit(EXIT_NOT_RUN);
    }
    ::setpgid(job, job);
    ::tcsetpgrp(STDIN_FILENO, job);
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(job, &status, WUNTRACED);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return EXIT_NOT_RUN;
        if (WIFSTOPPED(status)) {
            ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
            if (::write(STDOUT_FILENO, STOPPED_LINE, sizeof STOPPED_LINE - 1) < 0) {
            }
            int signal_number = 0;
            ::sigwait(&fg, &signal_number);
            ::tcsetpgrp(STDIN_FILENO, job);
            ::kill(-job, SIGCONT);
            continue;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
}
