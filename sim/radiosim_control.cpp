/*
 * Reads command lines from a FIFO and applies them to a simulated radio, one after the other,
 * until a signal ends the loop. run_radio_control gathers bytes until a newline is in,
 * parse_control_line turns the line into a command, and carry_out calls the radio and prints one
 * answer, or nothing for a blank line. The caller's memory_file is shared between commands: a
 * connect with a file replaces it, and a later disconnect saves to it.
 */
#include "sim/radiosim_control.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sim/sim_radio.h"

namespace {

std::string trimmed(const std::string &text)
{
    // The carriage return is among the blanks, so a line ended with CR LF parses like one ended
    // with LF.
    const char *space = " \t\r";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

void answer(const char *line)
{
    std::printf("%s\n", line);
    // Standard output to a pipe is buffered; without the flush a script waiting for the answer
    // would not see it in time.
    std::fflush(stdout);
}

void carry_out(const SimControlCommand &command, SimRadio &radio, std::string &memory_file)
{
    switch (command.word) {
    case SimControlWord::none:
        return;
    case SimControlWord::unknown:
        answer("refused: not a control word (connect [FILE], disconnect, power-cycle)");
        return;
    case SimControlWord::power_cycle:
        radio.power_cycle();
        answer("power-cycled");
        return;
    case SimControlWord::disconnect:
        // The radio is off before its memories are saved, so the file holds their state after the
        // disconnect.
        radio.disconnect();
        if (!memory_file.empty() && !radio.save_memory_file(memory_file)) {
            std::string why = "refused: cannot save the memories to " + memory_file;
            answer(why.c_str());
            return;
        }
        answer("disconnected");
        return;
    case SimControlWord::connect:
        if (!command.file.empty()) {
            // Loading a file would replace the memories of a running radio, so this form needs a
            // disconnect first.
            if (radio.connected()) {
                answer("refused: a radio is connected; disconnect it first");
                return;
            }
            if (!radio.load_memory_file(command.file)) {
                std::string why = "refused: not a memory file: " + command.file;
                answer(why.c_str());
                return;
            }
            // Set only after a successful load: a refused file leaves the next disconnect saving
            // where it did before.
            memory_file = command.file;
        }
        radio.connect();
        answer("connected");
        return;
    }
}

}  // namespace

SimControlCommand parse_control_line(const std::string &line)
{
    SimControlCommand command;
    const std::string text = trimmed(line);
    if (text.empty()) return command;
    const size_t space = text.find_first_of(" \t");
    const std::string word = text.substr(0, space);
    // The test for npos is needed because substr would throw on it. Blanks inside the rest are
    // kept: "connect  my radio.bin" gives the file "my radio.bin".
    const std::string rest = space == std::string::npos ? "" : trimmed(text.substr(space));
    if (word == "connect") {
        command.word = SimControlWord::connect;
        command.file = rest;
    } else if (word == "disconnect" && rest.empty()) {
        command.word = SimControlWord::disconnect;
    } else if (word == "power-cycle" && rest.empty()) {
        command.word = SimControlWord::power_cycle;
    } else {
        command.word = SimControlWord::unknown;
    }
    return command;
}

int run_radio_control(const std::string &control_path, SimRadio &radio, std::string &memory_file)
{
    struct stat info {};
    bool made = false;
    // lstat does not follow links, so a dangling symbolic link counts as existing; O_NOFOLLOW
    // below then refuses it.
    if (lstat(control_path.c_str(), &info) != 0) {
        if (mkfifo(control_path.c_str(), 0600) != 0) {
            std::fprintf(stderr, "radiosim: cannot make the control FIFO %s: %s\n", control_path.c_str(),
                         std::strerror(errno));
            return 0;
        }
        made = true;
    }
    // Read and write: the FIFO never reads as ended when a writer closes it.
    const int control = ::open(control_path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (control < 0 || (fstat(control, &info) == 0 && !S_ISFIFO(info.st_mode))) {
        std::fprintf(stderr, "radiosim: %s is not a FIFO to read control words from\n", control_path.c_str());
        if (control >= 0) ::close(control);
        return 0;
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // Reading signals from a descriptor lets one poll wait for them and for words; it works only
    // while they are blocked from normal delivery.
    const int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC);
    if (signal_fd < 0) {
        std::fprintf(stderr, "radiosim: cannot wait for signals: %s\n", std::strerror(errno));
        ::close(control);
        return 0;
    }
    // Holds an unfinished line between reads: after "connect\ndisc" the connect is carried out and
    // "disc" waits for its newline.
    std::string pending;
    int stopped_by = 0;
    while (stopped_by == 0) {
        struct pollfd fds[2] = {{signal_fd, POLLIN, 0}, {control, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Signals go first, so words still waiting in the FIFO are not carried out once one has
        // arrived.
        if (fds[0].revents & POLLIN) {
            struct signalfd_siginfo info_read {};
            if (::read(signal_fd, &info_read, sizeof info_read) == static_cast<ssize_t>(sizeof info_read))
                stopped_by = static_cast<int>(info_read.ssi_signo);
            continue;
        }
        char chunk[256];
        const ssize_t got = ::read(control, chunk, sizeof chunk);
        if (got <= 0) continue;
        pending.append(chunk, static_cast<size_t>(got));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            carry_out(parse_control_line(pending.substr(0, end)), radio, memory_file);
            pending.erase(0, end + 1);
        }
    }
    ::close(signal_fd);
    ::close(control);
    if (made) ::unlink(control_path.c_str());
    // A failed poll also ends the loop with no signal read; it is reported as SIGTERM because 0
    // means the control never opened.
    return stopped_by == 0 ? SIGTERM : stopped_by;
}
