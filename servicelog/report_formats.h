// The report's three forms. Text: a block of lines per radio for a
// technician, every line within 80 columns, every byte a damaged log holds
// that is not printable written as \xHH. CSV: a header row and one row per
// radio, RFC 4180 quoting, lines ended CRLF. JSON Lines: one object per radio
// with the fields named in the manual page; a field not told is null.
#ifndef SERVICELOG_REPORT_FORMATS_H
#define SERVICELOG_REPORT_FORMATS_H

#include <string>
#include <string_view>

#include "servicelog/report.h"

std::string report_text(const ReportTally &tally, ReportFormat format);

// A JSON string literal of bytes: quotes and backslashes escaped, control
// bytes as \u00XX, and every byte above 0x7E (only a damaged log has one) as
// the code point of the same number, so that the output stays valid UTF-8.
std::string json_string(std::string_view bytes);
// A CSV field: quoted when it holds a comma, a quote, CR or LF, quotes
// doubled; a control byte (a damaged log) as \xHH.
std::string csv_field(std::string_view bytes);

#endif
