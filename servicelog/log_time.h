// The times of the service logs as one line of seconds, so that the attempts
// of PCs in different time zones (or one PC either side of a change to summer
// time) fall in the order they happened.
#ifndef SERVICELOG_LOG_TIME_H
#define SERVICELOG_LOG_TIME_H

#include <cstdint>
#include <string_view>

// Seconds since 1970-01-01 00:00 UTC of a log line's start ("YYYY-MM-DD
// HH:MM:SS") and its utc_offset field ("+01:00"); a line written before that
// field (offset empty or "-") is read as this PC's local time. false when the
// start or the offset is not of that form.
bool log_time_utc(std::string_view start, std::string_view offset, int64_t &seconds);

// A date as a technician types it for --since: "YYYY-MM-DD", optionally
// followed by " HH:MM" or " HH:MM:SS" (or 'T' in place of the blank), and
// optionally by "Z" or an offset "+HH:MM"; without one it is this PC's local
// time. false when it is none of those.
bool typed_time_utc(std::string_view text, int64_t &seconds);

#endif
