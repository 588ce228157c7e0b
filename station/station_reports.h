// What a station's port process tells the station, one line each through a
// pipe, fields separated by a TAB:
//   waiting                 no radio: the port is watched for one in bootstrap mode
//   port-failed  WORDS      the port could not be opened (it is tried again)
//   started                 a radio answered in bootstrap mode: its upgrade begins
//   radio  SERIAL  MODEL    the radio's serial and model numbers, as the log shows them
//   step  STEP  PERCENT  LEFT   the upgrade's step (core/progress_plan.h), its
//                           percentage and the seconds left of the upgrade
//   resumed  STATE          the radio's upgrade was cut short at STATE: it goes on
//   key  WORDS              the upgrade waits for the row's key: what it asks
//   outcome  RESULT  LOGGED  REACHED  WORDS   the attempt ended: its result code,
//                           the code its log line has (207 for a default codeplug),
//                           the last upgrade state it set (-1: none) and the words
//                           of the result
//   inspected  WORDS        the radio was inspected, nothing written: what the upgrade would do
//   gone                    the radio of the last outcome is no longer there
// Text fields never hold a TAB or a newline (each is written as a space).
#ifndef STATION_STATION_REPORTS_H
#define STATION_STATION_REPORTS_H

#include <string>

#include "upgrade/attempt_observer.h"

enum class StationReportKind { waiting, port_failed, started, radio, step, resumed, key, outcome, gone, inspected };

struct StationReport {
    StationReportKind kind = StationReportKind::waiting;
    std::string words;        // port-failed, key, outcome, inspected
    std::string serial;       // radio
    std::string model;
    int step = 0;             // step: UpgradeStep as its number
    int percent = 0;
    long seconds_left = -1;
    int state = 0;            // resumed
    int result = 0;           // outcome
    int logged_result = 0;
    int state_reached = -1;
};

// The report's line, newline included.
std::string format_station_report(const StationReport &report);
// One line without its newline; false for a line that is none of the reports.
bool parse_station_report(const std::string &line, StationReport &report);

// The byte of an answer on the row's key pipe ('Y' go on, 'N' decline), and
// the answer of a byte (anything but 'Y' declines: it changes nothing).
unsigned char key_of_answer(Answer answer);
Answer answer_of_key(unsigned char key);

// Writes the report whole to fd; false when it could not (the station gone).
// On a non-blocking fd whose pipe is full (a station that does not read), a
// report an upgrade makes as it goes (step, radio, resumed) is dropped rather
// than hold the upgrade up between two frames; any other waits for room.
bool send_station_report(int fd, const StationReport &report);

#endif
