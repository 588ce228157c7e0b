// radiosim: a simulated radio on a pseudo-terminal, for the demo and for tests
// of the programs themselves. See usage() for the options.
//
// The first line of standard output is the path of the terminal the PC side
// opens (MPTUPG_COM1=that path); with --link PATH a symbolic link PATH leads to
// it too, made before that line is printed and removed at exit, so that a
// script or a README names a fixed path. The radio runs until SIGINT, SIGTERM or SIGHUP;
// then it saves its memories to FILE (when --memory was given: loaded at start
// when the file exists, in place of any profile) and writes the transcript, one
// byte a line: "> 4114 FF" from the PC, "< 4114 A2" to it, with the PC's line
// speed. With --control FIFO the radio is plugged in and pulled out by words
// written to the FIFO (sim/radiosim_control.h).
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/radio_profile.h"
#include "sim/radiosim_control.h"
#include "sim/radiosim_options.h"
#include "sim/sim_faults.h"
#include "sim/sim_files.h"
#include "sim/sim_memory.h"
#include "sim/sim_radio.h"
#include "sim/sim_replay.h"

namespace {

constexpr int EXIT_USAGE = 2;
constexpr int EXIT_FAILURE_TO_RUN = 1;
constexpr int EXIT_DONE = -1;                // parse: --help or --version was answered
constexpr long MAX_LINE_SPEED = 230400;      // the loader's fastest divisor
constexpr int DEFAULT_POWER_CYCLE_MS = 60000; // a radio left on and idle for a minute
constexpr const char *VERSION = "radiosim " MPT_RELEASE;

struct Options {
    std::string memory_file;
    std::string transcript_file;
    std::string link;
    RadioProfile profile;
    bool profile_given = false;
    int power_cycle_ms = DEFAULT_POWER_CYCLE_MS;
    std::string control;
    bool disconnected = false;
    std::string replay;  // a wire trace to answer from, in place of a simulated radio
    bool radio_options = false;  // an option of the simulated radio's own was given
};

void usage(FILE *out)
{
    std::fprintf(out,
                 "usage: radiosim [OPTION ...]\n"
                 "A simulated QX40-series radio on a pseudo-terminal; prints the terminal to open.\n"
                 "  --memory FILE            load the memories from FILE when it exists, save them at exit\n"
                 "  --transcript FILE        write every byte on the line to FILE at exit\n"
                 "  --link PATH              make PATH a symbolic link to the terminal (removed at exit);\n"
                 "                           a symbolic link already there is replaced, any other file kept\n"
                 "  --pace                   bytes take their wire time at the line speed, both ways\n"
                 "  --no-lock                the controller does not lock at 4114 bits/s (no 0xA2)\n"
                 "  --fault NAME=VALUE       inject a fault (below); give it once for each fault\n"
                 "  --loader-at SPEED        start with the loader already running at SPEED bits/s\n"
                 "  --download-ends HOW      how the controller knows the loader is in: length (after the\n"
                 "                           loader's %ld bytes; the default, or $RADIOSIM_DOWNLOAD_END)\n"
                 "                           or idle (after %d ms of quiet on the line; idle:MS another\n"
                 "                           pause); what it took in is started, and one that cannot\n"
                 "                           run hangs the radio\n"
                 "  --power-cycle-after MS   a loader, a hung radio or a download stopped short, idle this\n"
                 "                           long, goes back to bootstrap mode, as a radio switched off and\n"
                 "                           on (%d; 0 never; never with --loader-at);\n"
                 "                           while on, a bootstrap the PC starts is taken as one that\n"
                 "                           follows a power cycle\n"
                 "  --control FIFO           read control words from FIFO (made when it does not exist),\n"
                 "                           one a line: connect [FILE], disconnect, power-cycle; each is\n"
                 "                           answered on standard output (connected, disconnected, ...)\n"
                 "  --disconnected           start with the cable pulled: nothing answers until connect\n"
                 "  --replay TRACE           answer as the radio of the wire trace TRACE did (the file of\n"
                 "                           MPTUPG_TRACE, or mptcmd's trace), exchange by exchange; a request\n"
                 "                           that differs from the traced one is named on stderr with its\n"
                 "                           first differing byte, and radiosim's exit status is then 3;\n"
                 "                           takes only --link\n"
                 "  --help, --version\n"
                 "%s"
                 "faults, --fault NAME=VALUE (numbers decimal or 0x-hexadecimal; -1 turns a fault off):\n"
                 "%s"
                 "  N counts the bootstrap's image bytes from 0, the first byte after the leading 0xFF,\n"
                 "  in every bootstrap. K counts the service frames the PC begins, from 0, over the\n"
                 "  whole run of radiosim (every attempt, across power cycles; a frame spoilt on the\n"
                 "  line counts too). ADDRESS is one of the memory's own: EEPROM 0x0000-0x81FF\n"
                 "  (internal then external), FLASH 20 bits, RAM.\n",
                 SIM_LOADER_LENGTH, SIM_DOWNLOAD_IDLE_MS, DEFAULT_POWER_CYCLE_MS, profile_options_usage(),
                 sim_fault_help());
}

int refuse(const std::string &problem)
{
    std::fprintf(stderr, "radiosim: %s\n", problem.c_str());
    usage(stderr);
    return EXIT_USAGE;
}

// 0 when taken, else the exit status of a refusal.
int take_option(const std::string &arg, const std::string &value, Options &options, SimRadio &radio)
{
    char *end = nullptr;
    if (arg != "--link" && arg != "--replay") options.radio_options = true;
    if (arg == "--replay") {
        if (value.empty()) return refuse("--replay needs a trace file");
        options.replay = value;
    } else if (arg == "--pace") {
        radio.pace_at_line_rate = true;
    } else if (arg == "--no-lock") {
        radio.faults.no_lock = true;
    } else if (arg == "--memory") {
        options.memory_file = value;
    } else if (arg == "--transcript") {
        options.transcript_file = value;
    } else if (arg == "--link") {
        if (value.empty()) return refuse("--link needs a path");
        options.link = value;
    } else if (arg == "--loader-at") {
        const long speed = std::strtol(value.c_str(), &end, 10);
        if (*end != '\0' || speed <= 0 || speed > MAX_LINE_SPEED) return refuse("not a line speed: " + value);
        radio.start_with_loader_at = speed;
    } else if (arg == "--download-ends") {
        if (!sim_download_end_from_text(value.c_str(), radio.download_end, radio.download_idle_ms))
            return refuse("--download-ends takes length, idle or idle:MS, not: " + value);
    } else if (arg == "--power-cycle-after") {
        const long ms = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || ms < 0 || ms > 3600000) return refuse("not a time in ms: " + value);
        options.power_cycle_ms = static_cast<int>(ms);
    } else if (arg == "--control") {
        if (value.empty()) return refuse("--control needs a path");
        options.control = value;
    } else if (arg == "--disconnected") {
        options.disconnected = true;
    } else if (arg == "--fault") {
        if (!sim_set_fault(radio.faults, value)) return refuse("unknown fault or bad value: " + value);
    } else {
        bool known = false;
        const std::string problem = parse_profile_option(arg, value, options.profile, &known);
        if (!known) return refuse("unknown argument: " + arg);
        if (!problem.empty()) return refuse(arg + ": " + problem);
        options.profile_given = true;
    }
    return 0;
}

// --help and --version are answered before anything else is looked at.
bool answered_help_or_version(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return true;
        }
        if (arg == "--version") {
            std::printf("%s\n", VERSION);
            return true;
        }
    }
    return false;
}

// 0, EXIT_DONE, or the exit status for a usage error.
int parse(int argc, char **argv, Options &options, SimRadio &radio)
{
    if (answered_help_or_version(argc, argv)) return EXIT_DONE;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const SimOptionName *option = find_radiosim_option(argv[i]);
        if (option == nullptr) return refuse("unknown argument: " + arg);
        std::string value;
        if (option->takes_value) {
            if (i + 1 >= argc) return refuse(arg + " needs a value");
            value = argv[++i];
        }
        if (const int status = take_option(arg, value, options, radio)) return status;
    }
    return 0;
}

bool write_transcript(const SimRadio &radio, const std::string &path)
{
    const int fd = sim_open_regular_file(path, O_WRONLY | O_CREAT | O_TRUNC);
    FILE *file = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!file) {
        if (fd >= 0) close(fd);
        return false;
    }
    bool good = true;
    for (const SimTranscriptEntry &e : radio.transcript())
        good = good && std::fprintf(file, "%c %ld %02X\n", e.from_pc ? '>' : '<', e.pc_line_speed, e.byte) > 0;
    return std::fclose(file) == 0 && good;
}

// The memory file and the transcript are kept in regular files: anything else
// of the name is refused now, not at the end of the session (a FIFO would even
// hold the open for ever).
int check_own_files(const Options &options)
{
    for (const std::string *path : {&options.memory_file, &options.transcript_file}) {
        if (path->empty() || !sim_is_other_than_regular_file(*path)) continue;
        std::fprintf(stderr, "radiosim: %s is not a regular file; it is left as it is\n", path->c_str());
        return EXIT_FAILURE_TO_RUN;
    }
    return 0;
}

// The radio's memories: the memory file's when it exists, else the profile's.
int set_up_memories(const Options &options, SimRadio &radio)
{
    struct stat info {};
    if (!options.memory_file.empty() && stat(options.memory_file.c_str(), &info) == 0) {
        if (radio.load_memory_file(options.memory_file)) return 0;
        std::fprintf(stderr, "radiosim: %s is not a memory file (it must be %zu bytes)\n",
                     options.memory_file.c_str(), SIM_MEMORY_FILE_SIZE);
        return EXIT_FAILURE_TO_RUN;
    }
    if (!options.profile_given) return 0;
    const std::string problem = apply_radio_profile(options.profile, radio);
    if (problem.empty()) return 0;
    std::fprintf(stderr, "radiosim: %s\n", problem.c_str());
    return EXIT_USAGE;
}

// PATH -> the terminal. Only a symbolic link (one left by a radiosim that was
// killed) is replaced: a file of that name is somebody's.
bool make_link(const std::string &link, const std::string &target)
{
    struct stat info {};
    if (lstat(link.c_str(), &info) == 0) {
        if (!S_ISLNK(info.st_mode)) {
            std::fprintf(stderr, "radiosim: %s exists and is not a symbolic link; it is left as it is\n", link.c_str());
            return false;
        }
        unlink(link.c_str());
    }
    if (symlink(target.c_str(), link.c_str()) == 0) return true;
    std::fprintf(stderr, "radiosim: cannot make the link %s: %s\n", link.c_str(), std::strerror(errno));
    return false;
}

// Removes the link if it still leads to this radio's terminal.
void remove_link(const std::string &link, const std::string &target)
{
    char leads_to[4096];
    const ssize_t n = readlink(link.c_str(), leads_to, sizeof leads_to - 1);
    if (n < 0) return;
    leads_to[n] = '\0';
    if (target == leads_to) unlink(link.c_str());
}

// radiosim --replay: the trace's radio on the terminal until a signal. 0 when
// the PC asked what the trace holds; EXIT_REPLAY_DIFFERED when a request differed.
constexpr int EXIT_REPLAY_DIFFERED = 3;
int run_replay(const Options &options)
{
    if (options.radio_options) return refuse("--replay takes no other option than --link");
    sigset_t signals;  // taken by sigwait, as the radio's are
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::string text;
    if (!sim_read_text_file(options.replay, text)) {
        std::fprintf(stderr, "radiosim: cannot read the trace %s: %s\n", options.replay.c_str(), std::strerror(errno));
        return EXIT_FAILURE_TO_RUN;
    }
    SimReplay replay(text, stderr);
    if (!replay.problem().empty()) {
        std::fprintf(stderr, "radiosim: %s is no wire trace: %s\n", options.replay.c_str(), replay.problem().c_str());
        return EXIT_FAILURE_TO_RUN;
    }
    if (replay.open() != 0) {
        std::fprintf(stderr, "radiosim: cannot make a pseudo-terminal: %s\n", std::strerror(errno));
        return EXIT_FAILURE_TO_RUN;
    }
    if (!options.link.empty() && !make_link(options.link, replay.slave_path())) return EXIT_FAILURE_TO_RUN;
    std::printf("%s\n", replay.slave_path().c_str());
    std::fflush(stdout);
    replay.start();
    int received = 0;
    sigwait(&signals, &received);
    replay.stop();
    if (!options.link.empty()) remove_link(options.link, replay.slave_path());
    if (!replay.difference().empty()) return EXIT_REPLAY_DIFFERED;
    if (replay.line_reached() < replay.last_line())
        std::fprintf(stderr, "radiosim: the PC stopped at line %zu of the trace; its bytes go on to line %zu\n",
                     replay.line_reached(), replay.last_line());
    return 0;
}

int save_results(const Options &options, const SimRadio &radio)
{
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

}  // namespace

int main(int argc, char **argv)
{
    SimRadio radio;
    Options options;
    const int parsed = parse(argc, argv, options, radio);
    if (parsed == EXIT_DONE) return 0;
    if (parsed != 0) return parsed;
    if (!options.replay.empty()) return run_replay(options);
    if (const int status = check_own_files(options)) return status;
    if (const int status = set_up_memories(options, radio)) return status;
    radio.power_cycle_after_idle_ms = radio.start_with_loader_at > 0 ? 0 : options.power_cycle_ms;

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
    if (!options.link.empty() && !make_link(options.link, radio.slave_path())) return EXIT_FAILURE_TO_RUN;
    std::printf("%s\n", radio.slave_path().c_str());
    std::fflush(stdout);
    if (options.disconnected) radio.disconnect();
    radio.start();

    if (!options.control.empty()) {
        if (run_radio_control(options.control, radio, options.memory_file) == 0) {
            radio.stop();
            if (!options.link.empty()) remove_link(options.link, radio.slave_path());
            return EXIT_FAILURE_TO_RUN;
        }
    } else {
        int received = 0;
        sigwait(&signals, &received);
    }
    radio.stop();
    if (!options.link.empty()) remove_link(options.link, radio.slave_path());
    return save_results(options, radio);
}
