// Runs the project's programs as a technician would: mptcmd to completion with
// its output captured, and radiosim in the background on its pseudo-terminal.
#ifndef TESTS_SUPPORT_PROGRAM_RUNNER_H
#define TESTS_SUPPORT_PROGRAM_RUNNER_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

struct ProgramRun {
    int status = -1;  // exit status; 128 + signal when killed; -1 not run
    std::string out;
    std::string err;
};

namespace program_runner_detail {

inline pid_t spawn(const std::string &program, const std::vector<std::string> &args, const std::string &directory,
                   const std::vector<std::pair<std::string, std::string>> &environment, int out_fd, int err_fd)
{
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
    for (const auto &[name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    dup2(out_fd, 1);
    if (err_fd >= 0) dup2(err_fd, 2);
    const int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

inline int exit_status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace program_runner_detail

// Runs program to its end (killed after timeout_ms) and returns what it wrote.
inline ProgramRun run_program(const std::string &program, const std::vector<std::string> &args,
                              const std::string &directory,
                              const std::vector<std::pair<std::string, std::string>> &environment,
                              int timeout_ms = 60000)
{
    ProgramRun run;
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return run;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return run;
    }
    const pid_t pid = program_runner_detail::spawn(program, args, directory, environment, out[1], err[1]);
    close(out[1]);
    close(err[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_pipes = 2;
    while (open_pipes > 0 && pid > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds, 2, static_cast<int>(left)) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? run.out : run.err).append(buffer, static_cast<size_t>(n));
            } else {
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    close(out[0]);
    close(err[0]);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) run.status = program_runner_detail::exit_status(status);
    return run;
}

// radiosim in the background; stopped with SIGTERM (when it saves its memory
// file) by stop() or the destructor. err_file: where its stderr goes (empty:
// the test's own).
class RadiosimProcess {
public:
    RadiosimProcess(const std::string &program, const std::vector<std::string> &args, const std::string &directory,
                    const std::string &err_file = {})
    {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        const int err = err_file.empty() ? -1 : open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        pid_ = program_runner_detail::spawn(program, args, directory, {}, out[1], err);
        if (err >= 0) close(err);
        close(out[1]);
        out_ = out[0];
        // The first line is the terminal the PC side opens.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (slave_path_.empty() && std::chrono::steady_clock::now() < deadline) {
            struct pollfd p {out_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char c;
            if (read(out_, &c, 1) != 1) break;
            if (c == '\n') slave_path_ = line_;
            else line_ += c;
        }
    }
    ~RadiosimProcess()
    {
        stop();
        if (out_ >= 0) close(out_);
    }
    RadiosimProcess(const RadiosimProcess &) = delete;
    RadiosimProcess &operator=(const RadiosimProcess &) = delete;

    const std::string &slave_path() const { return slave_path_; }

    // The exit status after SIGTERM.
    int stop()
    {
        if (pid_ <= 0) return status_;
        kill(pid_, SIGTERM);
        int status = 0;
        if (waitpid(pid_, &status, 0) == pid_) status_ = program_runner_detail::exit_status(status);
        pid_ = -1;
        return status_;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int status_ = -1;
    std::string line_;
    std::string slave_path_;
};

// mptcmd's output as scripts read it: of each result line only the leading
// "RESULT <code>" (the command and the words after it are for the technician);
// every other line as it is.
inline std::string leading_result_lines(const std::string &out)
{
    std::string leading;
    size_t at = 0;
    for (size_t end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = out.substr(at, end - at);
        if (line.rfind("RESULT ", 0) == 0) line = line.substr(0, line.find(' ', 7));
        leading += line + '\n';
    }
    return leading + out.substr(at);
}

#endif
