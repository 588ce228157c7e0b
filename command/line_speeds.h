// The line-speed table of the type-01 command: speed index 00..0D to bits/s.
#ifndef COMMAND_LINE_SPEEDS_H
#define COMMAND_LINE_SPEEDS_H

constexpr int LINE_SPEED_COUNT = 14;
constexpr long BOOTSTRAP_LINE_SPEED = 4114;   // the controller's bootstrap mode
constexpr long FALLBACK_LINE_SPEED = 3600;    // when the controller does not lock at 4114

// Every protocol runs the line with this format.
constexpr char LINE_PARITY = 'N';
constexpr int LINE_DATA_BITS = 8;
constexpr int LINE_STOP_BITS = 1;

extern const long line_speed_table[LINE_SPEED_COUNT];

// bits/s of a speed index, or 0 when the index is not in the table.
long line_speed_of_index(long index);

#endif
