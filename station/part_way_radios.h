// The radios this session left part-way, by serial number: each stays listed
// (on the station's screen and in its report at the end) until it is finished
// on any port, however often its cable is pulled meanwhile. A radio is known
// by its serial number, as its backup in the directory is.
#ifndef STATION_PART_WAY_RADIOS_H
#define STATION_PART_WAY_RADIOS_H

#include <string>
#include <vector>

#include "screens/station_table.h"

class PartWayRadios {
public:
    // The radio was left part-way on port: listed, or its step and port
    // brought up to date (it keeps the time it was first left part-way).
    void left_part_way(const std::string &serial, int step, const std::string &port, const std::string &since);
    // The radio holds the upgrade now: no longer listed.
    void finished(const std::string &serial);
    const std::vector<StationPartWay> &radios() const { return radios_; }

private:
    std::vector<StationPartWay> radios_;  // in the order they were first left part-way
};

// "HH:MM", the PC's time now: when a radio was left part-way.
std::string time_of_day_now();

// The lines the station prints on the restored terminal when it ends: the
// session's totals, then each radio still part-way and what to do with it.
std::vector<std::string> station_end_report(const StationTotals &totals, const PartWayRadios &part_way);

#endif
