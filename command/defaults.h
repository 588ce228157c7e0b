// The link settings every protocol object reads: which port, and the speeds and
// codes of the bootstrap download. Set at start and by the command-line options.
#ifndef COMMAND_DEFAULTS_H
#define COMMAND_DEFAULTS_H

#include <cstdint>

constexpr int16_t PORT_COM1 = 0;
constexpr int16_t PORT_COM2 = 1;

struct DEFAULTS {
    int16_t port_number;         // PORT_COM1 or PORT_COM2
    int16_t switch_speed;        // non-zero: the download ends with the speed switch and 'P'
    int32_t ack_timeout;         // polls of about 1 ms (elapsed time) to wait for the loader's 'P'
    int32_t link_speed;          // bits/s of the line after the download
    char speed_digit;            // line-speed index of link_speed, as one hex digit
    int16_t speed_code_address;  // loader address that receives speed_code
    uint8_t speed_code;          // the loader's divisor code for link_speed
};

extern DEFAULTS Defaults;

// The settings at start: COM1, switch on, 500 polls, 19200 bits/s, '8', 222, 0x12.
void set_start_up_defaults();

#endif
