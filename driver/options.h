// The command-line options of mptupg and mptcmd: -B<c> chooses the link speed
// after the bootstrap, -C2 the second serial port. Upper and lower case are the
// same. The scan ends silently at the first argument that is not an option it
// knows, or whose value it refuses; the settings made so far stay.
#ifndef DRIVER_OPTIONS_H
#define DRIVER_OPTIONS_H

#include <cstdint>

// One row of the speed option table: the character after -B and what it sets.
struct SPEED_OPTION {
    char option;          // upper-case character; its lower case is accepted too
    int32_t link_speed;   // bits/s
    uint8_t speed_code;   // the loader's divisor code: 230400 / (prescaler * 2^n)
    char speed_digit;     // line-speed index of the same speed; for A and D, the character typed
};

constexpr int SPEED_OPTION_COUNT = 10;
extern const SPEED_OPTION speed_option_table[SPEED_OPTION_COUNT];

struct DEFAULTS;

// The -B<typed> option alone: sets the link speed, the loader's speed code and
// the speed digit in settings; false (nothing set) for a character the table
// does not hold.
bool apply_speed_option(char typed, DEFAULTS &settings);

// Reads the options into Defaults; returns 1 in every case.
int process_command_line_options(int argc, char **argv);

// Index of the first argument the scan did not take (for mptcmd, whose command
// strings follow the options).
int first_unscanned_argument(int argc, char **argv);

#endif
