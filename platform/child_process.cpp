#include "platform/child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace {
constexpr int TERMINAL_IN = 0;
}  // namespace

bool make_pipe_ends(int ends[2]) { return ::pipe2(ends, O_CLOEXEC) == 0; }

void close_descriptor(int &fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void make_descriptor_not_wait(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

long read_descriptor(int fd, void *buffer, size_t n) { return static_cast<long>(::read(fd, buffer, n)); }

long write_descriptor(int fd, const void *buffer, size_t n) { return static_cast<long>(::write(fd, buffer, n)); }

pid_t start_child_process()
{
    const pid_t pid = ::fork();
    // Both sides set the group, so that it is set whichever runs first.
    if (pid == 0) ::setpgid(0, 0);
    if (pid > 0) ::setpgid(pid, pid);
    return pid;
}

void read_nothing_from_terminal()
{
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (in >= 0) ::dup2(in, TERMINAL_IN);
}

void end_child_process(int status) { ::_exit(status); }

void ask_child_process_to_end(pid_t pid) { ::kill(pid, SIGTERM); }

int wait_for_child_process(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) < 0) status = 0;
    return status;
}
