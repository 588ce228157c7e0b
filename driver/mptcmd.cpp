// mptcmd: the service technician's runner for the system's own command strings.
//
//   mptcmd [-B<c>] [-C2] COMMAND...
//
// Each command string goes through the command interpreter in order, in the
// current directory, with the link settings of the same options as mptupg. For
// each one line "RESULT <code>"; after a type-03 command that succeeded, one line
// "DATA <hex>" with the radio's reply frame; after a type-04 command that
// succeeded, "DATA <hex>" with the bytes read. It stops at the first command that
// fails; the exit status is 0 when all gave 0, 1 otherwise, 2 for a usage error.
// No screen is drawn: the screens module draws into a model that nobody renders.
#include <cstdio>

#include "command/defaults.h"
#include "command/proc_com.h"
#include "command/protocol.h"
#include "core/hex_text.h"
#include "core/result_codes.h"
#include "driver/options.h"
#include "platform/files.h"
#include "platform/terminal_keyboard.h"
#include "platform/timed_reads.h"
#include "radio/qdlp_frames.h"
#include "radio/service_protocol.h"

namespace {

constexpr int EXIT_ALL_OK = 0;
constexpr int EXIT_COMMAND_FAILED = 1;
constexpr int EXIT_USAGE = 2;

constexpr int READ_LENGTH_POSITION = 12;
constexpr int READ_LENGTH_WIDTH = 4;

void usage(const char *program)
{
    std::fprintf(stderr,
                 "usage: %s [-B<c>] [-C2] COMMAND...\n"
                 "  runs each command string in order and prints RESULT <code> for each,\n"
                 "  and DATA <hex> after a successful type-03 or type-04 command.\n"
                 "  -B<c>  link speed after the bootstrap (1 2 3 4 6 7 8 9 A D)\n"
                 "  -C2    use COM2 (MPTUPG_COM2) instead of COM1 (MPTUPG_COM1)\n",
                 program);
}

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

void print_command_data(const char *command)
{
    if (!Protocol) return;
    const unsigned char *buffer = Protocol->response_buffer;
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

}  // namespace

int main(int argc, char **argv)
{
    set_start_up_defaults();
    register_service_protocol();
    // Images converted by an earlier run that was stopped before it could
    // erase them; and this run's own, should it be stopped.
    remove_leftover_temporary_files();
    install_terminal_signal_handlers(remove_temporary_files_now);
    process_command_line_options(argc, argv);
    const int first = first_unscanned_argument(argc, argv);
    // No command string begins with '-': such an argument is an option the
    // scan refused.
    if (first >= argc || argv[first][0] == '-') {
        if (first < argc) std::fprintf(stderr, "%s: unknown option %s\n", argv[0], argv[first]);
        usage(argv[0]);
        return EXIT_USAGE;
    }

    int status = EXIT_ALL_OK;
    for (int i = first; i < argc; ++i) {
        const int result = process_command(argv[i]);
        std::printf("RESULT %d\n", result);
        if (result == RESULT_OK) print_command_data(argv[i]);
        std::fflush(stdout);
        if (result != RESULT_OK) {
            status = EXIT_COMMAND_FAILED;
            break;
        }
    }

    // The port closes with its protocol object; the image table's destructor
    // then removes the temporary images at exit.
    Protocol.reset();
    return status;
}
