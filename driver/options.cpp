// The option scan of mptupg and mptcmd. Only -B<c> and -C2 are known; anything
// else ends the scan without a word, and the settings made so far stay.
#include "driver/options.h"

#include <cctype>

#include "command/defaults.h"

// The loader reads speed_code as a divisor of 230400 bits/s: bits 4-5 pick a
// prescaler (00 = 1, 01 = 3), bits 0-2 a power of two.
const SPEED_OPTION speed_option_table[SPEED_OPTION_COUNT] = {
    // option  link_speed  speed_code  speed_digit
    {'1', 600, 0x17, '1'},
    {'2', 1200, 0x16, '2'},
    {'3', 2400, 0x15, '3'},
    {'4', 3600, 0x06, '4'},
    {'6', 7200, 0x05, '6'},
    {'7', 9600, 0x13, '7'},
    {'8', 19200, 0x12, '8'},
    {'9', 38400, 0x11, '9'},
    {'A', 57600, 0x02, 'A'},
    {'D', 115200, 0x01, 'D'},
};

namespace {

const SPEED_OPTION *find_speed_option(char typed)
{
    const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(typed)));
    for (const SPEED_OPTION &row : speed_option_table)
        if (row.option == key) return &row;
    return nullptr;
}

}  // namespace

bool apply_speed_option(char typed, DEFAULTS &settings)
{
    const SPEED_OPTION *row = find_speed_option(typed);
    if (row == nullptr) return false;
    settings.link_speed = row->link_speed;
    settings.speed_code = row->speed_code;
    // A and D are hexadecimal digits in either case, so the radio service
    // protocol is later opened with the character as typed.
    settings.speed_digit = std::isalpha(static_cast<unsigned char>(row->option)) ? typed : row->speed_digit;
    return true;
}

namespace {

// Applies the options to settings and returns the index of the argument that
// ended the scan (argc when they all were taken).
int scan_options(int argc, char **argv, DEFAULTS &settings)
{
    int i = 1;
    for (; i < argc; ++i) {
        const char *arg = argv[i];
        if (arg == nullptr || arg[0] != '-') break;
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(arg[1])));
        if (letter == 'B') {
            // The terminator of a bare -B is refused too.
            if (!apply_speed_option(arg[2], settings)) break;
        } else if (letter == 'C') {
            if (arg[2] != '2') break;
            settings.port_number = PORT_COM2;
        } else {
            break;
        }
    }
    return i;
}

}  // namespace

int process_command_line_options(int argc, char **argv)
{
    scan_options(argc, argv, Defaults);
    return 1;
}

int first_unscanned_argument(int argc, char **argv)
{
    DEFAULTS scratch = Defaults;  // the scan's effect is not wanted here
    return scan_options(argc, argv, scratch);
}
