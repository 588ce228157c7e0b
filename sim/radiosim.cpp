// radiosim: a simulated radio on a pseudo-terminal, for the demo and for tests
// of the programs themselves.
//
//   radiosim [--memory FILE] [--pace] [--no-lock] [--fault NAME=VALUE ...]
//            [--transcript FILE] [--loader-at SPEED]
//
// --loader-at starts the radio with its loader already running at SPEED bits/s,
// as after a download, so that service commands (mptcmd) can be tried alone.
// The first line of standard output is the path of the terminal the PC side
// opens (MPTUPG_COM1=that path). The radio runs until SIGINT, SIGTERM or SIGHUP;
// then it saves its memories to FILE (when --memory was given: loaded at start
// when the file exists) and writes the transcript, one byte a line:
// "> 4114 FF" from the PC, "< 4114 A2" to it, with the PC's line speed.
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/sim_faults.h"
#include "sim/sim_memory.h"
#include "sim/sim_radio.h"

namespace {

constexpr int EXIT_USAGE = 2;
constexpr int EXIT_FAILURE_TO_RUN = 1;
constexpr long MAX_LINE_SPEED = 230400;  // the loader's fastest divisor

struct Options {
    std::string memory_file;
    std::string transcript_file;
};

void usage(const char *problem)
{
    if (problem) std::fprintf(stderr, "radiosim: %s\n", problem);
    std::fprintf(stderr,
                 "usage: radiosim [--memory FILE] [--pace] [--no-lock] [--fault NAME=VALUE ...]\n"
                 "                [--transcript FILE] [--loader-at SPEED]\n"
                 "faults: %s\n",
                 sim_fault_names());
}

// 0, or the exit status for a usage error.
int parse(int argc, char **argv, Options &options, SimRadio &radio)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            usage(nullptr);
            return EXIT_USAGE;
        } else if (arg == "--pace") {
            radio.pace_at_line_rate = true;
        } else if (arg == "--no-lock") {
            radio.faults.no_lock = true;
        } else if (arg == "--memory" || arg == "--transcript" || arg == "--fault" || arg == "--loader-at") {
            if (!has_value) {
                usage((arg + " needs a value").c_str());
                return EXIT_USAGE;
            }
            const std::string value = argv[++i];
            if (arg == "--memory") {
                options.memory_file = value;
            } else if (arg == "--transcript") {
                options.transcript_file = value;
            } else if (arg == "--loader-at") {
                char *end = nullptr;
                const long speed = std::strtol(value.c_str(), &end, 10);
                if (*end != '\0' || speed <= 0 || speed > MAX_LINE_SPEED) {
                    usage(("not a line speed: " + value).c_str());
                    return EXIT_USAGE;
                }
                radio.start_with_loader_at = speed;
            } else if (!sim_set_fault(radio.faults, value)) {
                usage(("unknown fault or bad value: " + value).c_str());
                return EXIT_USAGE;
            }
        } else {
            usage(("unknown argument: " + arg).c_str());
            return EXIT_USAGE;
        }
    }
    return 0;
}

bool write_transcript(const SimRadio &radio, const std::string &path)
{
    FILE *file = std::fopen(path.c_str(), "w");
    if (!file) return false;
    bool good = true;
    for (const SimTranscriptEntry &e : radio.transcript())
        good = good && std::fprintf(file, "%c %ld %02X\n", e.from_pc ? '>' : '<', e.pc_line_speed, e.byte) > 0;
    return std::fclose(file) == 0 && good;
}

}  // namespace

int main(int argc, char **argv)
{
    SimRadio radio;
    Options options;
    if (const int status = parse(argc, argv, options, radio)) return status;

    struct stat info {};
    if (!options.memory_file.empty() && stat(options.memory_file.c_str(), &info) == 0 &&
        !radio.load_memory_file(options.memory_file)) {
        std::fprintf(stderr, "radiosim: %s is not a memory file (it must be %zu bytes)\n",
                     options.memory_file.c_str(), SIM_MEMORY_FILE_SIZE);
        return EXIT_FAILURE_TO_RUN;
    }

    // The signals are taken by sigwait below, never by a handler, so that the
    // radio's thread is stopped and joined from ordinary code.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    if (radio.open() != 0) {
        std::fprintf(stderr, "radiosim: cannot make a pseudo-terminal: %s\n", std::strerror(errno));
        return EXIT_FAILURE_TO_RUN;
    }
    std::printf("%s\n", radio.slave_path().c_str());
    std::fflush(stdout);
    radio.start();

    int received = 0;
    sigwait(&signals, &received);
    radio.stop();

    int status = 0;
    if (!options.memory_file.empty() && !radio.save_memory_file(options.memory_file)) {
        std::fprintf(stderr, "radiosim: cannot save the memories to %s\n", options.memory_file.c_str());
        status = EXIT_FAILURE_TO_RUN;
    }
    if (!options.transcript_file.empty() && !write_transcript(radio, options.transcript_file)) {
        std::fprintf(stderr, "radiosim: cannot write the transcript to %s\n", options.transcript_file.c_str());
        status = EXIT_FAILURE_TO_RUN;
    }
    return status;
}
