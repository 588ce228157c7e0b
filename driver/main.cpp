// mptupg: the field-upgrade utility. One radio after another is bootstrapped,
// identified and upgraded from the packed image file in the current directory.
//
// Exit status: 0 after ESC on the idle screen; 1 when the program ends at
// start-up (another mptupg using the directory, the packed image file
// unusable, the window too small and ESC pressed, standard output not a
// terminal, the trace file not written, a log of --summary or --report not
// read); 2 for a wrong command line (a long
// option it does not know, or one without its value). SIGINT, SIGTERM and
// SIGHUP stop an upgrade between two frames (its line in the service log says
// where); the program then ends by that signal (128 + its number in a shell),
// with the port and the terminal as they were. A second SIGINT or SIGTERM ends
// it at once (SIGQUIT always does), its attempt logged as ended at once.
// Ctrl-Z gives the shell its terminal back until fg.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "command/link_settings.h"
#include "command/radio_link.h"
#include "servicelog/codeplug_writing_records.h"
#include "failure/failure_facts.h"
#include "terminal/look_loop.h"
#include "driver/long_options.h"
#include "driver/options.h"
#include "driver/program_info.h"
#include "servicelog/service_log_at_once.h"
#include "station/station.h"
#include "station/station_traces.h"
#include "servicelog/summary.h"
#include "driver/report_request.h"
#include "driver/support_bundle.h"
#include "terminal/terminal_displays.h"
#include "terminal/terminal_checks.h"
#include "radio/trace_frames.h"
#include "terminal/terminal_observer.h"
#include "terminal/upgrade_progress.h"
#include "terminal/trace_marks.h"
#include "driver/upgrade_loop.h"
#include "images/fileinfo.h"
#include "platform/directory_lock.h"
#include "platform/files.h"
#include "platform/operator_stop.h"
#include "platform/screen.h"
#include "platform/serial_port.h"
#include "platform/serial_trace.h"
#include "platform/terminal_keyboard.h"
#include "platform/terminal_window.h"
#include "radio/read_back.h"
#include "radio/service_protocol.h"
#include "screens/displays.h"
#include "upgrade/codeplug_archive.h"
#include "upgrade/codeplug_backup.h"
#include "upgrade/upgrade_session.h"

namespace {

constexpr int TERMINAL_IN = 0;
constexpr int TERMINAL_OUT = 1;
constexpr int EXIT_OK = 0;
constexpr int EXIT_START_UP_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr const char *TRACE_VARIABLE = "MPTUPG_TRACE";
bool inspect_only = false;  // --inspect: each key looks at the radio, nothing is written to it

// The screens on the terminal, from the start-up screen to the exit.
int run_screens(RadioLink &link, TerminalKeyboard &keyboard, UpgradeSession &session)
{
    const TerminalDisplays displays(TERMINAL_OUT, keyboard);
    // The EEPROM read-back adds seconds, which the default speed's own text
    // still covers; reading FLASH back too (--verify) adds most of the time
    // again: the screen says how much.
    const bool flash_read_back = link.settings.read_back == ReadBackScope::everything;
    TerminalObserver screens(link, upgrade_work_from_images(flash_read_back),
                             link.settings.link_speed.digit == DEFAULT_LINK_SPEED_DIGIT && !flash_read_back);
    TraceMarks observer(screens);  // nothing written without a trace
    const bool com2 = link.settings.port_number == PORT_COM2;
    set_idle_screen_port(inspect_only ? (com2 ? "COM2 (inspect only)" : "COM1 (inspect only)") : com2 ? "COM2" : "COM1",
                         link_device_path(link.settings));

    display_start_up();
    const int result = link.images().check_image_file();
    if (result != 0)
        display_failure(result, failure_facts(link));
    else if (inspect_only)
        inspect_loop(link, session, observer);
    else
        upgrade_loop(link, session, observer);
    tidy_up_before_exit(link);
    return result != 0 ? EXIT_START_UP_FAILED : EXIT_OK;
}

// What a program ended at once by a signal must not leave behind.
void remove_files_of_this_run_now()
{
    remove_temporary_files_now();
    remove_transfer_file_now();
    write_service_log_line_now();
}

// The terminal is set up here and restored when this function returns, or by
// the signal handlers if the program is ended at once.
int run_on_terminal(RadioLink &link, UpgradeSession &session)
{
    TerminalKeyboard keyboard(TERMINAL_IN);
    install_terminal_signal_handlers(remove_files_of_this_run_now, StopSignals::noted);
    install_job_control_handlers();
    watch_window_changes();
    if (!wait_for_large_enough_window(TERMINAL_OUT, keyboard)) return EXIT_START_UP_FAILED;
    return run_screens(link, keyboard, session);
}

// A trace asked for in the environment starts now, so that a file that
// cannot be written is said before the screens begin.
bool start_trace_from_environment()
{
    set_trace_frame_describer(describe_service_frames);
    const char *path = std::getenv(TRACE_VARIABLE);
    if (path == nullptr || *path == '\0') return true;
    const int error = start_serial_trace(path);
    if (error == 0) return true;
    std::fprintf(stderr, "mptupg: cannot write the trace to %s: %s\n", path, file_error_text(error));
    return false;
}

// One mptupg per directory: the codeplug files, the temporary images and the
// log have fixed names here. false, with the reason on stderr, when this one
// must not go on; then nothing in the directory has been touched.
bool directory_is_ours(const DirectoryLock &lock, bool station)
{
    // A station serves all its ports from one directory: a second one here
    // would share its files.
    const char *what_to_do = station ? "one station serves up to eight ports from one directory:\n"
                                       "mptupg: end that one and start one station with all the ports, or start\n"
                                       "mptupg: this one in a directory of its own with its own mpt_stg4.img"
                                     : "each port needs its own directory";
    switch (lock.status()) {
    case DirectoryLockStatus::held:
    case DirectoryLockStatus::not_writable:  // no file can be made here: nothing to share
        return true;
    case DirectoryLockStatus::busy:
        if (lock.holder_pid() > 0)
            std::fprintf(stderr, "mptupg: another mptupg (pid %ld) is using this directory; %s\n", lock.holder_pid(),
                         what_to_do);
        else
            std::fprintf(stderr, "mptupg: another mptupg is using this directory; %s\n", what_to_do);
        return false;
    case DirectoryLockStatus::failed:
        break;
    }
    const char *why = lock.error() == ELOOP    ? "a symbolic link: remove it"
                      : lock.error() == EISDIR ? "a directory: remove it"
                      : lock.error() == EINVAL ? "not a regular file: remove it"
                                               : std::strerror(lock.error());
    std::fprintf(stderr, "mptupg: cannot lock this directory with %s: %s\n", DIRECTORY_LOCK_FILE, why);
    return false;
}

// mptupg --station PORT...: the arguments that are options go to the scan of
// -B<c>, the others are the ports.
struct StationArguments {
    std::vector<char *> options;  // argv[0], the options, nullptr
    StationSettings settings;
};

StationArguments station_arguments(const LongOptions &long_options)
{
    StationArguments arguments;
    arguments.options.push_back(long_options.rest[0]);
    for (int i = 1; i < long_options.rest_count(); ++i) {
        char *arg = long_options.rest[static_cast<size_t>(i)];
        if (arg[0] == '-')
            arguments.options.push_back(arg);
        else
            arguments.settings.devices.push_back(arg);
    }
    arguments.options.push_back(nullptr);
    arguments.settings.accept_default = long_options.accept_default_codeplug;
    arguments.settings.inspect = long_options.inspect;
    return arguments;
}

// The options answered without a radio, the directory or the terminal: their
// exit status, or GOES_ON for an upgrade (or a station) to run.
constexpr int GOES_ON = -1;
int answer_without_radio(const LongOptions &long_options)
{
    if (long_options.help) {
        print_mptupg_help(stdout);
        return EXIT_OK;
    }
    if (long_options.version) {
        print_version("mptupg");
        return EXIT_OK;
    }
    if (!long_options.error.empty()) {
        std::fprintf(stderr, "mptupg: %s\n", long_options.error.c_str());
        print_mptupg_help(stderr);
        return EXIT_USAGE;
    }
    if (long_options.list_ports) {
        print_serial_ports("mptupg", long_options);
        return EXIT_OK;
    }
    // Only reads the log: no lock, so it runs beside an mptupg at work here.
    if (!long_options.summary.empty())
        return print_service_log_summary(long_options.summary.c_str(), stdout, stderr) == 0 ? EXIT_OK
                                                                                          : EXIT_START_UP_FAILED;
    // Only reads the logs, as --summary does.
    if (long_options.report) return run_report(long_options, stdout, stderr);
    if (!long_options.format.empty() || !long_options.since.empty()) {
        std::fprintf(stderr, "mptupg: --format and --since go with --report\n");
        return EXIT_USAGE;
    }
    // Only reads the log, the traces and the archive, as --summary does.
    if (!long_options.bundle.empty())
        return write_support_bundle(bundle_request(long_options.bundle, long_options.rest), stdout, stderr);
    return GOES_ON;
}

}  // namespace

int main(int argc, char **argv)
{
    LongOptions long_options = take_long_options(argc, argv, false);
    if (const int answered = answer_without_radio(long_options); answered != GOES_ON) return answered;

    StationArguments station;
    if (long_options.station) {
        station = station_arguments(long_options);
        const std::string problem = station_devices_problem(station.settings.devices);
        if (!problem.empty()) {
            std::fprintf(stderr, "mptupg: %s\n", problem.c_str());
            return EXIT_USAGE;
        }
    }

    // Held until the program ends; the kernel lets it go however it ends.
    const DirectoryLock directory_lock;
    if (!directory_is_ours(directory_lock, long_options.station)) return EXIT_START_UP_FAILED;

    // The radios' memory copies are too large for the stack.
    const std::unique_ptr<UpgradeSession> session = std::make_unique<UpgradeSession>();
    // Images converted by an earlier run that was stopped before it could
    // erase them, and its transfer file (the backup stays).
    remove_leftover_temporary_files();
    remove_leftover_temporary_files_in(CODEPLUG_ARCHIVE_FOLDER);
    remove_leftover_transfer_file(session->files);
    // The radio's port, its settings from the options, and the protocol
    // speaking on it: from here until the program ends. A station's ports
    // each make their own link from these settings.
    RadioLink link(start_up_link_settings(), service_link_makers());
    if (long_options.station)
        process_command_line_options(static_cast<int>(station.options.size()) - 1, station.options.data(),
                                     link.settings);
    else
        process_command_line_options(long_options.rest_count(), long_options.rest.data(), link.settings);
    if (!long_options.port.empty()) link.settings.device_path = long_options.port;
    // The EEPROM writes are always read back: they are few and cheap on the line.
    link.settings.read_back = long_options.verify ? ReadBackScope::everything : ReadBackScope::eeprom;
    station.settings.link_settings = link.settings;
    session->accept_default_codeplug = long_options.accept_default_codeplug;
    session->codeplug_writing_recorded = this_directory_shows_codeplug_writing;
    inspect_only = long_options.inspect;
    // An inspection changes nothing: a stop at once leaves no attempt to log.
    if (!inspect_only)
        keep_service_log_line_ready(link_device_path(link.settings), link.settings.link_speed.bits_per_second);

    if (!is_terminal(TERMINAL_OUT)) {
        std::fprintf(stderr, "mptupg: its output is not a terminal: run it in a terminal window of at least 80 x 25\n");
        return EXIT_START_UP_FAILED;
    }
    if (long_options.station && std::getenv(TRACE_VARIABLE) != nullptr && *std::getenv(TRACE_VARIABLE) != '\0') {
        // One file for each port: the ports of a station would mix their bytes in one.
        station.settings.trace_setting = std::getenv(TRACE_VARIABLE);
        const std::string problem = station_trace_problem(station.settings.trace_setting);
        if (!problem.empty()) {
            std::fprintf(stderr, "mptupg: %s\n", problem.c_str());
            return EXIT_START_UP_FAILED;
        }
        set_trace_frame_describer(describe_service_frames);  // each port's process starts its own trace
    } else if (!start_trace_from_environment()) {
        return EXIT_START_UP_FAILED;
    }

    const int status = long_options.station ? run_station(station.settings) : run_on_terminal(link, *session);
    finish_serial_trace();
    report_service_log_failure();
    if (const int signal_number = operator_stop_signal()) {
        report_operator_stop(signal_number, session->record);
        remove_temporary_files_now();
        end_by_signal(signal_number);
    }
    return status;
}
