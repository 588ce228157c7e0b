// The service log: one line for every upgrade attempt, appended to
// "mptupg.log" in the current directory and forced to disk at the end of the
// attempt, so that a technician doing a fleet keeps a record of which radio got
// what, and support can tell from it which radios were upgraded, from what to
// what, which failed and why, and which are part-way. Tab-separated fields,
// with a header line when the file is new. Support scripts read the fields by
// position: new ones only ever go at the end.
//   start          local time the attempt began, YYYY-MM-DD HH:MM:SS
//   seconds        how long it took
//   serial, model  the radio's serial and model numbers ("-" before they were
//                  read; "hex:" and every byte in hex when one is not printable)
//   type           the model type (row of the model table)
//   flash          the part number of the application found in FLASH ("-":
//                  none); for a radio refused with 204, the text of a part
//                  number's form found where one was looked for
//   from, reached  the upgrade state stored at the start, and the last one set
//   result, words  the result code and the words of its screen; an attempt
//                  stopped by the operator (214) has "stopped by the operator
//                  while <the step it was at>", e.g. "... while programming FLASH";
//                  an upgrade that had to put the default codeplug in is 207
//   codeplug       converted, rebuilt, default (replaced by the default) or "-"
//   archive        the file of codeplugs/ that holds the radio's original
//                  codeplug, written, found or restored from by this attempt
//   why            why the radio's codeplug did not convert: the block, its
//                  address and the reason
//   port           the serial device the attempt used
//   release        mptupg's release
//   stamp          the stamp of the packed image file, in hex and as a UTC time
//   came_from      the software the radio came from: what FLASH held, or for
//                  an attempt that resumed an upgrade, what this radio's
//                  earlier lines say it held
//   programmed     the part number of the application this attempt programmed
//   detail         the failure's explanatory words (the failure screen's line)
//   from_step, reached_step   the states of from and reached in words
//   verified       the parts of the radio whose writes in this attempt were
//                  read back and found as written ("internal EEPROM,
//                  codeplug, upgrade record"; FLASH first with --verify)
//   link_speed     the service link's speed asked for (-B), in bits/s
//   utc_offset     start's offset from UTC, "+01:00" (lines without it: local
//                  time of the PC that wrote them)
//   host, user     the PC's host name and the login that ran mptupg
#ifndef SERVICELOG_SERVICE_LOG_H
#define SERVICELOG_SERVICE_LOG_H

#include <string>

#include "upgrade/upgrade_steps.h"

#include "command/radio_link.h"
#include "servicelog/service_log_columns.h"
#include "upgrade/attempt_record.h"

// What the program, rather than the attempt, knows for the line.
struct ServiceLogContext {
    std::string port;       // the serial device
    std::string release;    // mptupg's release
    std::string stamp;      // the packed file's stamp, as the field shows it
    std::string detail;     // the failure's explanatory words; empty: none
    std::string came_from;  // the software the radio came from; empty: not known
    std::string verified;   // what the read-back found as written; empty: nothing
    long link_speed = 0;    // bits/s of the service link; 0: not known
    std::string words;      // the words field in place of the result's; empty: the result's
    std::string host;       // the PC's host name
    std::string user;       // the login that ran the program
};

std::string service_log_header();
std::string service_log_line(const AttemptRecord &record, const ServiceLogContext &context);

// The result code the line gives an attempt: 207 for an upgrade that put the
// default codeplug in (the screens call it a success after their warning).
int logged_result(const AttemptRecord &record);
// A radio's serial or model number as its field shows it.
std::string identity_field(const std::string &bytes);
// The stamp field of the packed file's first four bytes (big-endian).
std::string packed_stamp_field(unsigned long stamp);

// The context of the record's line, gathered now, but for the failure's words;
// port: the device the attempt spoke on, link_speed: its service link's bits/s.
ServiceLogContext service_log_context(const AttemptRecord &record, const std::string &port, long link_speed);

// Appends the record's line (with the header to a new file): the context
// gathered now (the port, the release, the packed file's stamp, the failure
// screen's words, what the read-back found as written, the link's speed) and,
// for an attempt that resumed an upgrade, the software the radio came from
// taken from its earlier lines. 0, or errno; with errno, *written (when given)
// tells whether the line went into the log all the same, only not confirmed
// on disk.
int append_to_service_log(const AttemptRecord &record, const RadioLink &link, bool *written = nullptr);
// The line of a look at the radio that changed nothing (mptupg --inspect):
// its words are INSPECTED_WORDS, its detail what the upgrade would do; the
// result is the inspection's own (0: the radio was read whole). The same
// returns as append_to_service_log.
constexpr const char *INSPECTED_WORDS = "inspected";
int append_inspection_to_service_log(const AttemptRecord &record, const RadioLink &link, const std::string &verdict,
                                     bool *written = nullptr);

#endif
