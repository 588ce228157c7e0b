#include "driver/program_info.h"

#include <cstdlib>
#include <string>

#include "command/line_speeds.h"

#include "command/link_settings.h"
#include "driver/long_options.h"
#include "driver/options.h"
#include "platform/serial_port.h"
#include "platform/serial_ports_list.h"

namespace {

// Kept apart from PORT_OPTIONS because speed_options() appends it after the folded speed list; its
// own newline ends the block.
constexpr const char *PORT_CHOICE = "  -C2           use COM2 (MPTUPG_COM2) instead of COM1 (MPTUPG_COM1)\n";
// Only speed_options() measures against this. The hand-written lines are not folded, so whoever
// edits them has to watch the width.
constexpr size_t HELP_WIDTH = 88;  // columns of the help texts' longest lines
// Sixteen spaces, the column where the description of each short option starts, so that folded
// speeds line up under the first one.
constexpr const char *HELP_INDENT = "                ";

// "  -B<c>  link speed after the bootstrap: ..." from the link-speed table,
// folded after a comma where a line would run past the help's width.
std::string speed_options()
{
    // These 47 characters already count towards the width of the first line, which leaves room for
    // a space and 40 characters of speeds.
    std::string text = "  -B<c>         link speed after the bootstrap:";
    // Index in text where the current output line begins; text.size() - line_start is therefore
    // the length of that line so far.
    size_t line_start = 0;
    // The unit is added before the split, so it belongs to the last speed and cannot be folded
    // onto a line by itself.
    const std::string list = link_speed_list() + " bits/s";
    size_t at = 0;
    while (at < list.size()) {
        size_t end = list.find(", ", at);
        // The item keeps its comma but not the space after it. For "a, bc" the comma is at 1, end
        // becomes 2 and the item is "a,"; the last item has no separator and runs to the end of
        // the list.
        end = end == std::string::npos ? list.size() : end + 1;
        const std::string item = list.substr(at, end - at);
        // The 1 is the space that would go before the item. With 47 characters on the line, an
        // item of 40 gives exactly 88 and still fits; one of 41 starts a new line.
        if (text.size() - line_start + 1 + item.size() > HELP_WIDTH) {
            text += "\n";
            // Taken after the newline and before the indent, so the indent counts as part of the
            // new line's width.
            line_start = text.size();
            text += HELP_INDENT;
            text += item;
        } else {
            text += ' ';
            text += item;
        }
        // Steps over the space after the comma. After the last item end equals list.size(),
        // nothing is added, and the loop ends.
        at = end + (end < list.size() ? 1 : 0);
    }
    return text + "\n" + PORT_CHOICE;
}

constexpr const char *PORT_OPTIONS =
    "  --port PATH   the radio's serial device, in place of MPTUPG_COM1 (or of MPTUPG_COM2\n"
    "                with -C2): /dev/ttyUSB0, /dev/serial/by-id/..., a pseudo-terminal\n"
    "  --verify      read back what every write put in the radio (FLASH, both EEPROMs) and\n"
    "                stop with code 213 where it differs; about doubles the upgrade time\n"
    "                (mptupg reads the EEPROM writes back always; mptcmd none without it)\n"
    "  --list-ports  print the serial devices of this machine with what each is (USB maker\n"
    "                and product, UART type) and its /dev/serial/by-id names, mark the one\n"
    "                this program would open with the other options given, and exit\n"
    "  --help        print this text and exit\n"
    "  --version     print the release and exit\n";

// Also shared by both helps. Each adds its own MPTUPG_TRACE entry after it, because mptcmd can
// take the trace file from --trace as well.
constexpr const char *PORT_ENVIRONMENT =
    "  MPTUPG_COM1   the device of COM1 (default /dev/ttyS0)\n"
    "  MPTUPG_COM2   the device of COM2 (default /dev/ttyS1)\n";

}  // namespace

void print_mptupg_help(FILE *out)
{
    std::fprintf(out,
                 "usage: mptupg [-B<c>] [-C2] [--port PATH] [--verify] [--accept-default-codeplug]\n"
                 "       mptupg --station [-B<c>] [--verify] [--accept-default-codeplug] PORT...\n"
                 "       mptupg --inspect [-B<c>] [-C2] [--port PATH]\n"
                 "       mptupg --station --inspect [-B<c>] PORT...\n"
                 "       mptupg --summary [LOG] | --list-ports | --help | --version\n"
                 "       mptupg --bundle SERIAL [-o FILE] [TRACE...]\n"
                 "       mptupg --report [--format text|csv|json] [--since DATE] [LOG|DIR]...\n"
                 "The field-upgrade utility for QX40-series MPT 1327 radios. Run it in a terminal of at\n"
                 "least 80 x 25, in the directory that holds mpt_stg4.img; connect the radio, press a\n"
                 "key for each radio, ESC to leave.\n"
                 "\nOptions:\n%s%s"
                 "  --accept-default-codeplug  let the default codeplug replace one that an upgrade\n"
                 "                resumed in state 4 had to read from the radio (no orig_ext.img, nothing\n"
                 "                in codeplugs/), that does not convert and may be partly written (code\n"
                 "                212 without it)\n"
                 "  --inspect     look at each radio and change nothing: what it holds, whether its\n"
                 "                codeplug converts, its backup and archive here, and what the upgrade\n"
                 "                would do (start, resume at step N, finish, refuse with its code); only\n"
                 "                reads go to the radio; each look gets a line in mptupg.log (\"inspected\");\n"
                 "                with --station, a row per radio with that verdict\n"
                 "  --station PORT...  a station: up to 8 radios at once, one on each PORT, each\n"
                 "                upgraded as it is connected in bootstrap mode, no key needed; with\n"
                 "                --accept-default-codeplug the warning of an unconvertible codeplug\n"
                 "                waits for no key either. Backups orig_ext-<serial>.img\n"
                 "  --summary [LOG]  print one line per radio of the service log LOG (mptupg.log):\n"
                 "                serial, model, last outcome (upgraded, part-way at step N, refused or\n"
                 "                failed with its code and words) and when, then the counts; and exit\n"
                 "  --bundle SERIAL [-o FILE] [TRACE...]  write what support needs of that radio to one\n"
                 "                .tar.gz (default bundle-<serial>-<time>.tar.gz here; an existing FILE is\n"
                 "                never replaced): its mptupg.log lines, the attempts of the traces here\n"
                 "                and of those named that read it, its codeplugs/ files, a manifest; and exit\n"
                 "  --report [LOG|DIR]...  one record per radio from the service logs named (a\n"
                 "                directory: its mptupg.log; none: mptupg.log here), the latest attempt\n"
                 "                in UTC deciding: serial, model, outcome, software before and after,\n"
                 "                codeplug, what was verified, attempts, first and last time, PC, user\n"
                 "  --format text|csv|json  the report for a reader (text, 80 columns), a\n"
                 "                spreadsheet (CSV) or a script (JSON Lines; fields in the manual page)\n"
                 "  --since DATE  only attempts from DATE on: YYYY-MM-DD [HH:MM[:SS]] [+HH:MM]\n"
                 "A long option it does not know is refused; any other option it does not know\n"
                 "ends the scan of -B and -C2 silently.\n"
                 "\nEnvironment:\n%s"
                 "  MPTUPG_TRACE  write a wire trace to this file: each frame decoded, with its\n"
                 "                bytes; each step of an attempt, each time-out\n"
                 "  LC_ALL, LC_CTYPE, LANG  in a UTF-8 locale the progress bars are drawn as blocks,\n"
                 "                in any other as '-' (empty) and '#' (filled)\n"
                 "\nFiles, in the current directory:\n"
                 "  mpt_stg4.img  the packed image file (read; checked at start)\n"
                 "  orig_ext.img  backup of the radio's old codeplug while it is converted; keep it\n"
                 "                until that radio is upgraded (written, then removed)\n"                 "  codeplugs/    the archive: every radio's original codeplug, <serial>-<time>.img,\n"
                 "                kept for good (written, never removed)\n"
                 "  new_ext.img   the converted codeplug on its way to the radio (written, removed)\n"
                 "  TMP*.$$$      images converted from S-record files (written, removed)\n"
                 "  mptupg.log    the service log: one line per upgrade attempt (appended); its\n"
                 "                fields are explained in the README and the manual page\n"
                 "  mptupg.lck    locked while mptupg runs: one mptupg per directory, so each port\n"
                 "                needs its own directory (the file stays; it is harmless)\n"
                 "\nExit status: 0 after ESC; 1 when it ends at start-up (another mptupg using the\n"
                 "directory, image file unusable, window too small, output not a terminal, trace\n"
                 "file not written, a log of --summary or --report not read); 2 for a wrong\n"
                 "command line.\n",
                 speed_options().c_str(), PORT_OPTIONS, PORT_ENVIRONMENT);
}

// Besides --help and a usage error, mptcmd prints this on stderr when no command string is given
// or the option scan refused an argument.
void print_mptcmd_help(FILE *out)
{
    // The example strings follow the field layouts beside them and must change with them.
    // 0403000000000010 splits into type 04, memory 03, reserved 00, address 000000 and length
    // 0010, that is 16 bytes; mptcmd takes the size of its DATA line from the same four digits, at
    // position 12.
    std::fprintf(out,
                 "usage: mptcmd [-B<c>] [-C2] [--port PATH] [--trace FILE] [--verify] COMMAND...\n"
                 "       mptcmd --list-ports | --help | --version\n"
                 "Runs the utility's command strings against the radio, one after another in the\n"
                 "current directory, and prints for each \"RESULT <code> <command>\" with the words\n"
                 "of a failure; \"DATA <hex>\" after a successful type-03 or type-04 command. It stops\n"
                 "at the first failure and says how many commands it skipped.\n"
                 "\nOptions:\n%s%s"
                 "  --trace FILE  write a wire trace to FILE: each frame decoded, with its bytes;\n"
                 "                each time-out\n"
                 "\nCommand strings, hexadecimal digits; the first two give the type:\n"
                 "  01PPSS        open protocol PP (00 bootstrap download, 03 service protocol) at\n"
                 "                line-speed index SS (05 4114, 08 19200, 0D 115200 bits/s): 010005\n"
                 "  02<request>   a raw request answered by the acknowledgement alone: 02F119\n"
                 "  03<request>   a raw request with a reply, printed as DATA: 03F119 (starts the\n"
                 "                loader extension)\n"
                 "  04MMRRAAAAAALLLL  read LLLL bytes of memory MM from address AAAAAA (memory 02\n"
                 "                external EEPROM, 03 internal EEPROM, 05 FLASH): 0403000000000010\n"
                 "  05MMRRAAAAAALLLL<data>  write: 0502000040000001A5 writes A5 at 0x4000\n"
                 "  0CMMRRSSSSVF<image>  program memory MM from an image of mpt_stg4.img or an\n"
                 "                S-record file: 0C0100000000VOSK_BTS sends the bootstrap loader\n"
                 "  (RR, V: reserved; SSSS: block size, 0 for the protocol's own; F: 1 converts an\n"
                 "  S-record file again even when it has not changed)\n"
                 "\nEnvironment:\n%s"
                 "  MPTUPG_TRACE  as --trace FILE\n"
                 "\nExit status: 0 when every command gave 0, 1 when one failed, 2 for a wrong\n"
                 "command line.\n",
                 speed_options().c_str(), PORT_OPTIONS, PORT_ENVIRONMENT);
}

// Both programs pass a fixed name rather than argv[0], so the line reads the same whatever path
// started them.
void print_version(const char *program)
{
    std::printf("%s %s\n", program, MPT_RELEASE);
}

void print_serial_ports(const char *program, const LongOptions &options)
{
    LinkSettings settings = start_up_link_settings();
    LongOptions scanned = options;  // a copy: the scan takes its arguments as char **
    process_command_line_options(scanned.rest_count(), scanned.rest.data(), settings);
    const int com = settings.port_number;
    if (!options.port.empty()) settings.device_path = options.port;

    // How the program came to that device, so that the technician knows what to change.
    const char *variable = com == 0 ? "MPTUPG_COM1" : "MPTUPG_COM2";
    const char *value = std::getenv(variable);
    std::string whose = std::string(program) + "'s COM" + std::to_string(com + 1);
    if (!options.port.empty())
        whose += " (--port)";
    else if (value != nullptr && *value != '\0')
        whose += std::string(" (") + variable + ")";
    for (const std::string &line : serial_port_lines(find_serial_ports(), link_device_path(settings), whose))
        std::printf("%s\n", line.c_str());
}
