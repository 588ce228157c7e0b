// The settings of the link to one radio: which port and device, the speeds and
// codes of the bootstrap download, what is read back after a write. Made at
// start, changed by the command-line options, held by the radio link and
// copied into each protocol object it opens; nothing else keeps them.
#ifndef COMMAND_LINK_SETTINGS_H
#define COMMAND_LINK_SETTINGS_H

#include <cstdint>
#include <string>

#include "command/line_speeds.h"

constexpr int16_t PORT_COM1 = 0;
constexpr int16_t PORT_COM2 = 1;

// What is read back after a write to the radio succeeded (radio/read_back.h).
enum class ReadBackScope : uint8_t {
    none,        // every write taken at the radio's word
    eeprom,      // both EEPROMs (the default)
    everything,  // both EEPROMs and FLASH (--verify)
};

struct LinkSettings {
    int16_t port_number;         // PORT_COM1 or PORT_COM2
    std::string device_path;     // the port's device (--port); empty: the port number's own
    int16_t switch_speed;        // non-zero: the download ends with the speed switch and 'P'
    int32_t ack_timeout;         // polls of about 1 ms (elapsed time) to wait for the loader's 'P'
    int16_t speed_code_address;  // loader address that receives link_speed.loader_code
    // The -B row: the speed the loader is told (bootstrap) and the service
    // link then runs at; both read this one field.
    LinkSpeed link_speed;
    ReadBackScope read_back;     // what the service link reads back after a write
};

// The settings at start: COM1 on its own device, switch on, 500 polls, 222,
// the row of 19200 bits/s, both EEPROMs read back.
LinkSettings start_up_link_settings();

// The device the settings' port speaks on: the path given, else the port
// number's (MPTUPG_COM1 / MPTUPG_COM2, platform/serial_port.h).
std::string link_device_path(const LinkSettings &settings);

#endif
