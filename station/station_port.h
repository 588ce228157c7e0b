// One port of a station, served in a process of its own (station/station.h says
// why): it watches the port for a radio in bootstrap mode, upgrades each radio
// that comes with the upgrade of the single-radio mptupg, appends the attempt's
// line to the service log, keeps the outcome until the radio has gone, and
// tells the station all of it (station/station_reports.h). The screens it runs
// draw on a screen of its own that nobody sees; what waits for a key waits for
// the row's key from the station.
//
// It ends between radios when the station asks (SIGTERM) or has gone (its key
// pipe closed); in the middle of an upgrade SIGTERM stops the upgrade between
// two frames, as in mptupg, and the station's going lets the upgrade finish.
#ifndef STATION_STATION_PORT_H
#define STATION_STATION_PORT_H

#include <string>

#include "command/link_settings.h"

struct StationPortSetup {
    std::string device;      // the serial device
    int report_fd = -1;      // reports to the station
    int key_fd = -1;         // the row's keys from the station
    bool accept_default = false;  // --accept-default-codeplug: a question waits for no key
    bool inspect = false;         // --inspect: the radio is inspected instead of upgraded
    LinkSettings link_settings = start_up_link_settings();  // the port's link: its -B row and bootstrap codes
    std::string trace_path;       // the port's wire trace; "" none
};

// The port's file tag: the device path without "/dev/", '/' as '_'.
std::string station_port_tag(const std::string &device);

// Serves the port until told to end; returns the process's exit status.
int serve_station_port(const StationPortSetup &setup);

#endif
