// mptupg --report [LOG|DIR]...: the depot's records, one row per radio from
// the service logs of one or more PCs (a directory stands for its
// mptupg.log). A radio is its serial and model number; its attempts in every
// log are taken together and ordered by their start in UTC (a line without
// a UTC offset, from an earlier release, is read as this PC's local time):
// the latest attempt gives the outcome, the PC and the user. Lines before
// --since, and damaged lines (no start time, no result code), are left out.
//
// The logs are read as streams: memory grows with the number of radios,
// never with the number of lines.
#ifndef SERVICELOG_REPORT_H
#define SERVICELOG_REPORT_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "upgrade/attempt_outcome.h"

enum class ReportFormat { text, csv, json };

struct ReportRequest {
    std::vector<std::string> sources;  // logs or directories; none: mptupg.log here
    ReportFormat format = ReportFormat::text;
    bool since_given = false;
    int64_t since = 0;  // seconds since 1970 UTC
};

// A time of a log line: its start and UTC offset as written.
struct LoggedTime {
    int64_t utc = 0;
    std::string start;   // "YYYY-MM-DD HH:MM:SS"
    std::string offset;  // "+01:00"; empty: the line has none
};

// One radio's row.
struct ReportRow {
    std::string serial, model;
    Outcome outcome;
    int code = 0;               // the latest attempt's result code
    std::string words;          // and its words
    int stored_state = -1;      // the newest upgrade state stored in the radio; -1: none told
    std::string software_before;  // "" where no line tells
    std::string software_after;
    std::string codeplug;       // converted, rebuilt, default; "" where no attempt reached it
    std::string codeplug_why;   // for default: the block, its address and why
    std::string verified;       // what the read-back found as written
    long link_speed = 0;        // bits/s; 0: not told
    size_t attempts = 0;
    LoggedTime first, last;
    std::string host, user;     // of the latest attempt; "" where not told
    std::string log;            // the log that holds the latest attempt
};

// The rows of the logs, fed one line at a time.
class ReportTally {
public:
    ReportTally();
    ~ReportTally();
    ReportTally(const ReportTally &) = delete;
    ReportTally &operator=(const ReportTally &) = delete;

    // Each log begins with this, so that its own header names its columns.
    void begin_log(const std::string &path, bool since_given, int64_t since);
    void add(std::string_view line);

    // In the order of their latest attempts, the oldest first.
    std::vector<ReportRow> rows() const;
    size_t attempts() const { return attempts_; }
    size_t unidentified() const { return unidentified_; }
    size_t damaged() const { return damaged_; }

private:
    struct State;
    std::unique_ptr<State> state_;
    size_t attempts_ = 0, unidentified_ = 0, damaged_ = 0;
};

// The log a source names: a directory's mptupg.log, else the file itself.
std::string report_log_path(const std::string &source);

// Reads every source and prints the report to out: 0, or 1 with the reason
// on err when a log cannot be read (then nothing is printed to out).
int print_report(const ReportRequest &request, FILE *out, FILE *err);

#endif
