// mptupg --station PORT...: several radios upgraded side by side, one on each
// port (up to eight), from one directory and one packed image file.
//
// Each port is served by a process of its own (station/station_port.h), forked
// from this one once the packed file has passed its check. A process and not a
// thread: the upgrade keeps its radio's data in the process (the memory
// copies, the radio's record, the protocol object and its port), so ports in
// threads would share them; and in a process a fault, a hang or a crash in
// the code serving one port cannot touch the others, whose upgrades go on.
// A port's process that ends unasked is started again (its row says so), so
// the radio it was upgrading can be finished there or on any other port.
//
// This process holds the directory's lock, draws the table (screens/
// station_table.h) from what the ports report through their pipes
// (station/station_reports.h), and passes a row's number key to that row's
// question. ESC ends the station at once when no radio is in the middle of
// an upgrade; otherwise it asks first, and a yes stops each upgrade between
// two frames, to be finished later on any port. It sleeps on the
// pipes and the keyboard: no polling loop of its own. Should the station
// itself end or hang, the ports go on: an upgrade under way is finished, and
// its process ends once its radio's outcome is in (the directory's lock stays
// held by the ports' processes until the last has ended).
#ifndef STATION_STATION_H
#define STATION_STATION_H

#include <string>
#include <vector>

#include "command/link_settings.h"

struct StationSettings {
    std::vector<std::string> devices;  // the ports' serial devices, in row order
    bool accept_default = false;       // --accept-default-codeplug: a row's question waits for no key
    bool inspect = false;              // --inspect: each port inspects its radios, writes nothing to them
    LinkSettings link_settings = start_up_link_settings();  // from -B<c> and -C2; each port's link starts from them
    std::string trace_setting;         // MPTUPG_TRACE: where the ports' traces go (station/station_traces.h); "" none
};

// Why the devices cannot make a station ("" when they can): none, more than
// eight, or one named twice.
std::string station_devices_problem(const std::vector<std::string> &devices);

// Runs the station on the terminal (stdin, stdout) until ESC or a stop by
// signal; the exit status of mptupg.
int run_station(const StationSettings &settings);

#endif
