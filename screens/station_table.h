// The station's screen: one table at 80 x 25 with two lines for each port (up
// to eight), a line of totals, the station's question or message, and the
// keys. The station fills the rows; this file only lays them out.
//
//   row 1     title
//   row 3     column heads
//   rows 4-19 ports: the first line has the row's number, the port, the
//             radio's serial and model, the step's percentage, the time since
//             the radio's upgrade began and the time left; the second line the
//             step in words and what the row is doing, or how its last radio
//             ended (cut at a word with "..." when it does not fit)
//   the rows below the last port's, to row 20: the session's part-way
//             radios, each until it is finished on any port
//   row 21    totals (wrapped onto row 22)
//   row 23    the station's question or message (wrapped onto row 24)
//   row 25    the keys
#ifndef SCREENS_STATION_TABLE_H
#define SCREENS_STATION_TABLE_H

#include <string>
#include <vector>

class Screen;

constexpr int STATION_MAX_PORTS = 8;

struct StationRow {
    std::string port;      // the serial device
    std::string serial;    // the radio's, as it is shown; empty: not known
    std::string model;
    std::string step;      // the step in words, before the line; empty: none running
    int percent = -1;      // of the step; -1: none shown
    long elapsed = -1;     // seconds since the radio's upgrade began; -1: none
    long remaining = -1;   // seconds left; -1: not known
    std::string line;      // what the row is doing, or its radio's outcome
};

struct StationTotals {
    int upgraded = 0;   // this session's radios that ended upgraded
    int refused = 0;    // refused or not upgraded (declined, stopped): nothing in the radio changed
    int failed = 0;     // failed (a communications error, say) before anything in the radio changed
    int part_way = 0;   // ended part-way: to be finished on any port
    int already = 0;    // were upgraded before (210): nothing done to them
    int upgrading = 0;  // in the middle of an upgrade now
    int waiting = 0;    // ports waiting for a radio
};

// A radio this session left part-way.
struct StationPartWay {
    std::string serial;  // as the rows show it
    int step = 0;        // the step (1..6) its upgrade goes on with; 0: cut short, not known
    std::string port;    // the serial device it was last on
    std::string since;   // "HH:MM": first left part-way
};

// The totals line's words; now: with the radios upgrading and the ports
// waiting at this moment.
std::string station_totals_text(const StationTotals &totals, bool now = true);
// "SERIAL at step N of 6 since HH:MM".
std::string station_part_way_text(const StationPartWay &radio);

// Draws the whole table; message: the station's question or its last message.
void draw_station_table(Screen &screen, const std::vector<StationRow> &rows, const StationTotals &totals,
                        const std::string &message, const std::vector<StationPartWay> &part_way = {});

#endif
