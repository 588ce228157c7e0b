// mptcmd: the service technician's runner for the system's own command strings.
//
//   mptcmd [-B<c>] [-C2] [--port PATH] [--trace FILE] [--verify] COMMAND...
//
// Each command string goes through the command interpreter in order, in the
// current directory, with the link settings of the same options as mptupg. For
// each one line "RESULT <code> <command>", followed for a failure by the words
// of the failure screen; after a type-03 command that succeeded, one line
// "DATA <hex>" with the radio's reply frame; after a type-04 command that
// succeeded, "DATA <hex>" with the bytes read. Without --verify a write's
// result is the radio's acknowledgement; with it a write or programming
// command is read back, and a difference is its result (213). Scripts read the leading
// "RESULT <code>" and "DATA <hex>". It stops at the first command that fails
// and says on stderr how many it skipped; the exit status is 0 when all gave 0,
// 1 otherwise, 2 for a usage error. SIGINT, SIGTERM and SIGHUP stop it between
// two frames (the command under way gives 214, the port gets its settings
// back), and it then ends by that signal (128 + its number in a shell); a
// second SIGINT or SIGTERM ends it at once. No screen is drawn: the screens module draws into a model that nobody
// renders.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "command/link_settings.h"
#include "command/proc_com.h"
#include "command/protocol.h"
#include "command/radio_link.h"
#include "core/hex_text.h"
#include "core/result_codes.h"
#include "driver/command_progress.h"
#include "failure/failure_facts.h"
#include "driver/long_options.h"
#include "driver/options.h"
#include "driver/program_info.h"
#include "radio/trace_frames.h"
#include "images/fileinfo.h"
#include "platform/directory_lock.h"
#include "platform/files.h"
#include "platform/operator_stop.h"
#include "platform/serial_port.h"
#include "platform/serial_trace.h"
#include "platform/terminal_keyboard.h"
#include "platform/timed_reads.h"
#include "radio/qdlp_frames.h"
#include "radio/read_back.h"
#include "radio/service_protocol.h"
#include "screens/displays.h"

namespace {

constexpr int EXIT_ALL_OK = 0;
constexpr int EXIT_COMMAND_FAILED = 1;
constexpr int EXIT_USAGE = 2;

constexpr int READ_LENGTH_POSITION = 12;
constexpr int READ_LENGTH_WIDTH = 4;

void print_data(const unsigned char *bytes, size_t n)
{
    std::fputs("DATA ", stdout);
    for (size_t i = 0; i < n; ++i) std::printf("%02X", bytes[i]);
    std::fputc('\n', stdout);
}

// The reply frame of a raw request, as it lies in the response buffer.
size_t reply_frame_length(const unsigned char *frame)
{
    const size_t length = qdlp_reply_length(frame);
    return length <= static_cast<size_t>(RESPONSE_BUFFER_SIZE) ? length : 0;
}

void print_command_data(const RadioLink &link, const char *command)
{
    if (link.protocol() == nullptr) return;
    const unsigned char *buffer = link.protocol()->response();
    switch (read_hex_field(command, 0, 2)) {
    case COMMAND_RAW_REPLY:
        if (const size_t length = reply_frame_length(buffer)) print_data(buffer, length);
        break;
    case COMMAND_READ: {
        const long length = read_hex_field(command, READ_LENGTH_POSITION, READ_LENGTH_WIDTH);
        if (length > 0 && length <= RESPONSE_DATA_SIZE) print_data(buffer, static_cast<size_t>(length));
        break;
    }
    default:
        break;
    }
}

// The image a programming command names. The protocol object has let go of
// its copy by the time the command's result is known, so the command is read
// again here, by the same parser and without entering anything anywhere.
std::string image_named_in(const char *command)
{
    if (read_hex_field(command, 0, 2) != COMMAND_PROGRAM) return "";
    PROTOCOL_BASE parsed;
    long field_index = 0;
    if (std::strlen(command) > PROGRAM_OPTIONS_POSITION && command[PROGRAM_OPTIONS_POSITION] == ' ')
        parsed.parse_program_options(command + PROGRAM_OPTIONS_POSITION, field_index);
    else
        parsed.parse_program_fixed(command, field_index);
    return parsed.image_name();
}

// "RESULT <code> <command>", and for a failure the words of its screen and
// the extra line's.
void print_result(const RadioLink &link, int result, const char *command)
{
    std::printf("RESULT %d %s", result, command);
    if (result != RESULT_OK) {
        std::printf(" %s", failure_message(result).text);
        FailureFacts facts = failure_facts(link);
        // An S-record file named in the command is the image file in question.
        const std::string image = image_named_in(command);
        if (!image.empty() && is_filename_an_image_struct(image.c_str()) == nullptr) look_at_image_file(facts, image);
        const std::string detail = failure_detail(result, facts);
        if (!detail.empty()) std::printf(": %s", detail.c_str());
    }
    std::fputc('\n', stdout);
}

// 0, or the exit status of a command line that cannot be run.
int take_long_options_given(const LongOptions &options, const char *program, LinkSettings &settings)
{
    set_trace_frame_describer(describe_service_frames);
    const char *trace = !options.trace.empty() ? options.trace.c_str() : std::getenv("MPTUPG_TRACE");
    if (trace != nullptr && *trace != '\0') {
        if (const int error = start_serial_trace(trace)) {
            std::fprintf(stderr, "%s: cannot write the trace to %s: %s\n", program, trace, file_error_text(error));
            return EXIT_COMMAND_FAILED;
        }
    }
    if (!options.port.empty()) settings.device_path = options.port;
    // A diagnostic tool sends the frames its commands name and nothing more:
    // without --verify a write's RESULT 0 is the radio's word, as a script or
    // a technician probing what a radio does with a write expects.
    settings.read_back = options.verify ? ReadBackScope::everything : ReadBackScope::none;
    return 0;
}

void report_skipped(int skipped, const char *after)
{
    if (skipped > 0)
        std::fprintf(stderr, "mptcmd: %d command%s not run after %s\n", skipped, skipped == 1 ? "" : "s", after);
}

int run_commands(RadioLink &link, int first, int argc, char **argv)
{
    for (int i = first; i < argc; ++i) {
        if (operator_stop_requested()) {
            report_skipped(argc - i, "the stop");
            return EXIT_COMMAND_FAILED;
        }
        begin_command_progress(link, argv[i]);
        const int result = process_command_and_read_back(link, argv[i]);
        end_command_progress();
        print_result(link, result, argv[i]);
        if (result == RESULT_OK) print_command_data(link, argv[i]);
        std::fflush(stdout);
        if (result != RESULT_OK) {
            report_skipped(argc - i - 1, result == RESULT_STOPPED_BY_OPERATOR
                                             ? "the stop"
                                             : (std::string("the failure of ") + argv[i]).c_str());
            return EXIT_COMMAND_FAILED;
        }
    }
    return EXIT_ALL_OK;
}

}  // namespace

int main(int argc, char **argv)
{
    LongOptions long_options = take_long_options(argc, argv, true);
    if (long_options.help) {
        print_mptcmd_help(stdout);
        return EXIT_ALL_OK;
    }
    if (long_options.version) {
        print_version("mptcmd");
        return EXIT_ALL_OK;
    }
    if (!long_options.error.empty()) {
        std::fprintf(stderr, "%s: %s\n", argv[0], long_options.error.c_str());
        print_mptcmd_help(stderr);
        return EXIT_USAGE;
    }
    if (long_options.list_ports) {
        print_serial_ports("mptcmd", long_options);
        return EXIT_ALL_OK;
    }

    // Images converted by an earlier run that was stopped before it could
    // erase them; and this run's own, should it be stopped. A directory that
    // an mptupg holds is left alone: its temporary files are that upgrade's
    // (a backup being written under a temporary name among them).
    if (!directory_lock_held_by_another()) remove_leftover_temporary_files();
    install_terminal_signal_handlers(remove_temporary_files_now, StopSignals::noted);
    const int count = long_options.rest_count();
    char **args = long_options.rest.data();
    // The radio's port, its settings from the options, and the protocol each
    // type-01 command opens on it.
    RadioLink link(start_up_link_settings(), service_link_makers());
    process_command_line_options(count, args, link.settings);
    const int first = first_unscanned_argument(count, args);
    // No command string begins with '-': such an argument is an option the
    // scan refused.
    if (first >= count || args[first][0] == '-') {
        if (first < count) std::fprintf(stderr, "%s: unknown option %s\n", argv[0], args[first]);
        print_mptcmd_help(stderr);
        return EXIT_USAGE;
    }
    if (const int status = take_long_options_given(long_options, argv[0], link.settings)) return status;

    const int status = run_commands(link, first, count, args);
    // The port closes with its protocol object, its settings put back; the
    // image table's destructor then removes the temporary images at exit.
    link.close_protocol();
    finish_serial_trace();
    if (const int signal_number = operator_stop_signal()) {
        remove_temporary_files_now();
        end_by_signal(signal_number);
    }
    return status;
}
