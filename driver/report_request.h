// mptupg --report's command line: the logs and directories named, --format
// and --since, checked before any log is read.
#ifndef DRIVER_REPORT_REQUEST_H
#define DRIVER_REPORT_REQUEST_H

#include <cstdio>
#include <string>

#include "driver/long_options.h"
#include "servicelog/report.h"

// The request of the options; "" or the usage error.
std::string report_request(const LongOptions &options, ReportRequest &request);

// Prints the report the options ask for: the exit status (0; 1 when a log
// cannot be read; 2 for a wrong command line, with the reason on err).
int run_report(const LongOptions &options, FILE *out, FILE *err);

#endif
