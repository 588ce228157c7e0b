// The option scan of mptupg and mptcmd. Only -B<c> and -C2 are known; anything
// else ends the scan without a word, and the settings made so far stay.
#include "driver/options.h"

#include <cctype>

#include "command/link_settings.h"

bool apply_speed_option(char typed, LinkSettings &settings)
{
    const LinkSpeed *row = find_link_speed(typed);
    if (row == nullptr) return false;
    settings.link_speed = *row;
    return true;
}

namespace {

// Applies the options to settings and returns the index of the argument that
// ended the scan (argc when they all were taken).
int scan_options(int argc, char **argv, LinkSettings &settings)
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

int process_command_line_options(int argc, char **argv, LinkSettings &settings)
{
    scan_options(argc, argv, settings);
    return 1;
}

int first_unscanned_argument(int argc, char **argv)
{
    LinkSettings scratch = start_up_link_settings();  // the scan's effect is not wanted here
    return scan_options(argc, argv, scratch);
}
