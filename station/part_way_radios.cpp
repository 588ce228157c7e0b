#include "station/part_way_radios.h"

#include <algorithm>
#include <cstdio>

#include "platform/clock.h"

void PartWayRadios::left_part_way(const std::string &serial, int step, const std::string &port,
                                  const std::string &since)
{
    for (StationPartWay &radio : radios_)
        if (radio.serial == serial) {
            radio.step = step;
            radio.port = port;
            return;
        }
    StationPartWay radio;
    radio.serial = serial;
    radio.step = step;
    radio.port = port;
    radio.since = since;
    radios_.push_back(radio);
}

void PartWayRadios::finished(const std::string &serial)
{
    radios_.erase(std::remove_if(radios_.begin(), radios_.end(),
                                 [&](const StationPartWay &radio) { return radio.serial == serial; }),
                  radios_.end());
}

std::string time_of_day_now()
{
    const LocalTime now = local_time_now();
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", now.hour % 100, now.minute % 100);
    return text;
}

std::vector<std::string> station_end_report(const StationTotals &totals, const PartWayRadios &part_way)
{
    std::vector<std::string> lines;
    StationTotals ended = totals;
    ended.upgrading = 0;
    ended.waiting = 0;
    lines.push_back("mptupg: station ended. " + station_totals_text(ended, false));
    for (const StationPartWay &radio : part_way.radios())
        lines.push_back("mptupg: part-way: " + station_part_way_text(radio) + ", last on " + radio.port);
    if (!part_way.radios().empty()) {
        // Their backups and archived originals are in this directory.
        lines.push_back("mptupg: switch each part-way radio off and on and finish it on any port of a");
        lines.push_back("mptupg: station in this directory, or with mptupg in this directory.");
    }
    return lines;
}
