// The link settings every protocol object reads: which port, and the speeds and
// codes of the bootstrap download. Made at start, changed by the command-line
// options, held by the radio link and copied into each protocol object it opens.
#ifndef COMMAND_DEFAULTS_H
#define COMMAND_DEFAULTS_H

#include <cstdint>

#include "command/line_speeds.h"

constexpr int16_t PORT_COM1 = 0;
constexpr int16_t PORT_COM2 = 1;

struct DEFAULTS {
    int16_t port_number;         // PORT_COM1 or PORT_COM2
    int16_t switch_speed;        // non-zero: the download ends with the speed switch and 'P'
    int32_t ack_timeout;         // polls of about 1 ms (elapsed time) to wait for the loader's 'P'
    int16_t speed_code_address;  // loader address that receives link_speed.loader_code
    LinkSpeed link_speed;        // the -B row: the speed of the line after the download
};

// The settings at start: COM1, switch on, 500 polls, 222, the row of 19200 bits/s.
DEFAULTS start_up_defaults();

#endif
