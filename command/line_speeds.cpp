/*
 * Holds the two speed tables and the lookups between them. A -B character finds its row in
 * link_speed_table, and that row's digit, read as hex, is the index into line_speed_table, so the
 * two tables must change together.
 */
#include "command/line_speeds.h"

#include <cctype>

#include "core/hex_text.h"

const long line_speed_table[LINE_SPEED_COUNT] = {
    300, 600, 1200, 2400, 3600, BOOTSTRAP_LINE_SPEED, 7200,
    9600, 19200, 38400, 57600, 76800, 96000, 115200,
};

long line_speed_of_index(long index)
{
    if (index < 0 || index >= LINE_SPEED_COUNT) return 0;
    return line_speed_table[index];
}

// Code 0x13 is prescaler 3 times 2 to the power 3: 230400 / 24 = 9600.
const LinkSpeed link_speed_table[LINK_SPEED_COUNT] = {
    // digit  bits/s  loader code
    {'1', 600, 0x17},
    {'2', 1200, 0x16},
    {'3', 2400, 0x15},
    {'4', 3600, 0x06},
    {'6', 7200, 0x05},
    {'7', 9600, 0x13},
    {'8', 19200, 0x12},
    {'9', 38400, 0x11},
    {'A', 57600, 0x02},
    {'D', 115200, 0x01},
};

const LinkSpeed *find_link_speed(char typed)
{
    // The inner cast keeps a negative char out of toupper, which is undefined for it.
    const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(typed)));
    for (const LinkSpeed &row : link_speed_table)
        if (row.digit == key) return &row;
    return nullptr;
}

long link_speed_index(const LinkSpeed &row)
{
    // Digit 'D' gives 13, and line_speed_table[13] is 115200.
    const char digit[] = {row.digit, '\0'};
    return read_hex_field(digit, 0, 1);
}

std::string link_speed_list()
{
    std::string list;
    for (const LinkSpeed &row : link_speed_table) {
        if (!list.empty()) list += ", ";
        list += row.digit;
        list += ' ';
        list += std::to_string(row.bits_per_second);
        if (row.digit == DEFAULT_LINK_SPEED_DIGIT) list += " (the default)";
    }
    return list;
}
