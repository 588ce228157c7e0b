// Looking for a radio on a station's port without harming what is there.
//
// A radio in bootstrap mode is found with the start of the bootstrap exchange:
// the 0xFF the controller locks its speed on, then one byte at 4114 bits/s. A
// controller locked at 4114 answers the first byte after the 0xFF with 0xA2
// (one that could not lock echoes it). Nothing more is sent, so the "loader"
// the controller took in is one byte long: when the line goes quiet the
// controller finds no speed code in it, does not start it, and waits for the
// next 0xFF, which the real download sends. A port with nothing on it hears two
// bytes and answers nothing; a radio that is not in bootstrap mode hears two
// bytes it skips as no service frame.
//
// Whether the radio of the last outcome is still there: its loader, when one
// runs, is asked for one byte of internal EEPROM, a request that changes
// nothing; once no loader answers, the bootstrap probe above.
#ifndef DRIVER_STATION_PROBE_H
#define DRIVER_STATION_PROBE_H

#include <string>

#include "command/radio_link.h"

enum class ProbeAnswer {
    bootstrap_radio,  // a controller in bootstrap mode answered
    nothing,          // silence
    other,            // something answered, but not as a controller in bootstrap mode
    port_failed,      // the port did not open: why says it
};

// The line is quiet this long after the probe before the download may start:
// the controller drops the probe's one-byte loader after 50 ms of quiet.
constexpr int PROBE_SETTLE_MS = 200;

// Opens the device, probes, closes it. 
ProbeAnswer probe_for_bootstrap_radio(const std::string &device, std::string &why);

// One byte of internal EEPROM read through the running loader (the protocol
// object the upgrade left on the link): true when it answered.
bool loader_answers(RadioLink &link);

#endif
