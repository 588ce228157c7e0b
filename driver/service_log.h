// The service log: one line for every upgrade attempt, appended to
// "mptupg.log" in the current directory and forced to disk at the end of the
// attempt, so that a technician doing a fleet keeps a record of which radio got
// what. Tab-separated fields, with a header line when the file is new:
//   start          local time the attempt began, YYYY-MM-DD HH:MM:SS
//   seconds        how long it took
//   serial, model  the radio's serial and model numbers ("-" before they were read)
//   type           the model type (row of the model table)
//   flash          the part number of the application found in FLASH ("-": none)
//   from, reached  the upgrade state stored at the start, and the last one set
//   result, words  the result code and the words of its screen; an attempt
//                  stopped by the operator (214) has "stopped by the operator
//                  while <the step it was at>", e.g. "... while programming FLASH"
//   codeplug       converted, rebuilt, default (replaced by the default) or "-"
//   archive        the file of codeplugs/ that holds the radio's original
//                  codeplug, written, found or restored from by this attempt
//   why            why the radio's codeplug did not convert: the block, its
//                  address and the reason
// A field's bytes that are not printable (a blank radio's) are shown as '.'.
#ifndef DRIVER_SERVICE_LOG_H
#define DRIVER_SERVICE_LOG_H

#include <string>

#include "upgrade/attempt_record.h"

constexpr const char *SERVICE_LOG_FILE = "mptupg.log";

std::string service_log_header();
std::string service_log_line(const AttemptRecord &record);
// Appends the record's line (with the header to a new file). 0, or errno.
int append_to_service_log(const AttemptRecord &record);

#endif
