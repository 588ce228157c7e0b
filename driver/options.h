// The command-line options of mptupg and mptcmd: -B<c> chooses the link speed
// after the bootstrap (a row of link_speed_table, command/line_speeds.h), -C2
// the second serial port. Upper and lower case are the same. The scan ends
// silently at the first argument that is not an option it knows, or whose
// value it refuses; the settings made so far stay.
#ifndef DRIVER_OPTIONS_H
#define DRIVER_OPTIONS_H

struct LinkSettings;

// The -B<typed> option alone: the row of the character in settings; false
// (nothing set) for a character the table does not hold.
bool apply_speed_option(char typed, LinkSettings &settings);

// Reads the options into settings; returns 1 in every case.
int process_command_line_options(int argc, char **argv, LinkSettings &settings);

// Index of the first argument the scan did not take (for mptcmd, whose command
// strings follow the options).
int first_unscanned_argument(int argc, char **argv);

#endif
