// Looking for a radio on a station's port without harming what is there.
//
// A radio in bootstrap mode is found with the opening of the real download of
// the loader, byte for byte as an upgrade sends it: the 0xFF the controller
// locks its speed on, the pause, the loader's first two bytes. A controller
// locked at 4114 answers the first with 0xA2, one that could not lock echoes
// it. Whatever its ROM does with a download that stops (waits for the rest of
// a known length, or starts what came once the line goes quiet), the probe must
// not stop there: when a controller answers, the link keeps the port and the
// download paused, and the upgrade that follows at once goes on with it
// (bootstrap_radio), without a pause and without a new 0xFF.
//
// A port with nothing on it answers nothing. Something that answers otherwise
// (a running loader skips the bytes as no service frame and stays silent) is
// not a radio in bootstrap mode: why says what came. Either way the probe's
// bytes have left the line when it returns, and the link keeps the port open,
// and so locked, until the next probe's open takes it over: no other program
// can take the port between two probes. A port that failed is closed.
//
// Whether the radio of the last outcome is still there: its loader, when one
// runs, is asked for one byte of internal EEPROM, a request that changes
// nothing; once no loader answers, the bootstrap probe above.
#ifndef STATION_STATION_PROBE_H
#define STATION_STATION_PROBE_H

#include <string>

#include "command/radio_link.h"

enum class ProbeAnswer {
    bootstrap_radio,  // a controller in bootstrap mode answered: its download is under way
    nothing,          // silence
    other,            // something answered, but not as a controller in bootstrap mode: why says what
    port_failed,      // the port did not open or failed: why says why
};

// Probes the link's port (its settings' device). On bootstrap_radio the link
// holds the port with the download paused; on nothing and other it holds the
// port, the probe's bytes drained; on port_failed the port is closed.
ProbeAnswer probe_for_bootstrap_radio(RadioLink &link, std::string &why);

// One byte of internal EEPROM read through the running loader (the protocol
// object the upgrade left on the link): true when it answered.
bool loader_answers(RadioLink &link);

#endif
