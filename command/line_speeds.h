// The speeds of the link. The type-01 command opens a protocol at a line-speed
// index 00..0D; the -B option chooses one row of the link-speed table, which
// says the speed the loader switches to after the bootstrap (its divisor code)
// and the index the service protocol is then opened at.
#ifndef COMMAND_LINE_SPEEDS_H
#define COMMAND_LINE_SPEEDS_H

#include <cstdint>
#include <string>

constexpr int LINE_SPEED_COUNT = 14;
constexpr long BOOTSTRAP_LINE_SPEED = 4114;   // the controller's bootstrap mode
constexpr long BOOTSTRAP_SPEED_INDEX = 5;     // line_speed_table[5]
constexpr long FALLBACK_LINE_SPEED = 3600;    // when the controller does not lock at 4114

// Every protocol runs the line with this format.
constexpr char LINE_PARITY = 'N';
constexpr int LINE_DATA_BITS = 8;
constexpr int LINE_STOP_BITS = 1;

extern const long line_speed_table[LINE_SPEED_COUNT];

// bits/s of a speed index, or 0 when the index is not in the table.
long line_speed_of_index(long index);

// One row of the -B option. The loader reads loader_code as a divisor of
// 230400 bits/s: bits 4-5 pick a prescaler (00 = 1, 01 = 3), bits 0-2 a power
// of two.
struct LinkSpeed {
    char digit;               // the character after -B (upper case), which is also the
                              // line-speed index of bits_per_second as one hex digit
    int32_t bits_per_second;  // the service link after the bootstrap
    uint8_t loader_code;      // what the bootstrap leaves at the loader's speed-code address
};

constexpr int LINK_SPEED_COUNT = 10;
extern const LinkSpeed link_speed_table[LINK_SPEED_COUNT];
constexpr char DEFAULT_LINK_SPEED_DIGIT = '8';  // 19200 bits/s

// The row of a -B character in either case; nullptr for one the table does not hold.
const LinkSpeed *find_link_speed(char typed);
// The line-speed index the service protocol is opened at for the row.
long link_speed_index(const LinkSpeed &row);
// "1 600, 2 1200, ..., D 115200" for the help texts; the default row marked.
std::string link_speed_list();

#endif
