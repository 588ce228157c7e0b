/*
 * Turns the rows of a ReportTally into the text, CSV or JSON Lines form of the report. report_text
 * takes rows() once, in the order the tally gives, and sends each row down one of two paths. The
 * text path builds padded lines that are cut to a fixed width and show logged bytes through
 * visible(). The CSV and JSON path shares field_values(), whose strings are paired by position
 * with FIELD_NAMES and escaped only when each line is put together.
 */
#include "servicelog/report_formats.h"

#include <cstdio>
#include <ctime>
#include <vector>

#include "servicelog/log_field_text.h"
#include "core/progress_plan.h"
#include "servicelog/service_log.h"

namespace {

// The columns and gaps of a radio's first line fill this exactly: 10 + 2 + 12 + 2 + 29 + 2 + 5 +
// 2, and 16 for the date and minute.
constexpr size_t LINE_WIDTH = 80;
constexpr size_t SERIAL_WIDTH = 10;
constexpr size_t MODEL_WIDTH = 12;
constexpr size_t OUTCOME_WIDTH = 29;
constexpr size_t ATTEMPTS_WIDTH = 5;
constexpr const char *GAP = "  ";
constexpr const char *INDENT = "  ";
constexpr const char *CUT = "~";  // the end of a text cut to its column
constexpr const char *CRLF = "\r\n";

// The report's fields, in the order of CSV's columns and JSON's members.
constexpr const char *FIELD_NAMES[] = {
    "serial",   "model",        "outcome",  "code",       "words",     "stored_state", "software_before",
    "software_after", "codeplug", "codeplug_why", "verified", "link_speed", "attempts", "first",
    "last",     "first_utc",    "last_utc", "host",       "user",      "log",
};

// The result is exactly width bytes, as CUT is one character: at width 10, 123456789012 becomes
// 123456789~. The width must be at least 1, or the subtraction for a cut would wrap around.
std::string fitted(const std::string &text, size_t width)
{
    if (text.size() <= width) return text + std::string(width - text.size(), ' ');
    return text.substr(0, width - 1) + CUT;
}

std::string line_of(const std::string &text)
{
    return (text.size() <= LINE_WIDTH ? text : text.substr(0, LINE_WIDTH - 1) + CUT) + "\n";
}

std::string or_unknown(const std::string &text) { return text.empty() ? "?" : visible(text); }

// ISO 8601 as written: "2026-03-04T10:22:01+01:00"; a line without an offset
// has none (the local time of the PC that wrote it).
std::string iso_time(const LoggedTime &t)
{
    std::string text = t.start;
    // Index 10 is the blank between date and time; a start too short to have one stays as it is.
    if (text.size() > 10) text[10] = 'T';
    return text + t.offset;
}

std::string iso_utc(const LoggedTime &t)
{
    const std::time_t when = static_cast<std::time_t>(t.utc);
    char text[32] = "";
    // When gmtime cannot express the time the text stays empty, which JSON then writes as null and
    // CSV as an empty field.
    if (const std::tm *utc = std::gmtime(&when)) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", utc);
    return text;
}

// The text form's times are this PC's local time, whatever PC wrote the
// line, so that the column reads in the order the report is in.
std::string local_minute(const LoggedTime &t)
{
    const std::time_t when = static_cast<std::time_t>(t.utc);
    char text[32] = "";
    if (const std::tm *local = std::localtime(&when)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", local);
    return text;
}

std::string outcome_words(const ReportRow &row)
{
    switch (row.outcome.kind) {
    case OutcomeKind::upgraded: return "upgraded";
    case OutcomeKind::upgraded_default: return "upgraded, default codeplug";
    case OutcomeKind::already_upgraded: return "already upgraded";
    case OutcomeKind::declined: return "declined";
    case OutcomeKind::part_way:
        return "part-way at step " + std::to_string(row.outcome.step()) + " of " + std::to_string(UPGRADE_STEP_COUNT);
    case OutcomeKind::refused: return "refused, code " + std::to_string(row.code);
    case OutcomeKind::failed: return "failed, code " + std::to_string(row.code);
    case OutcomeKind::stopped: return "stopped by the operator";
    }
    return "";
}

std::string text_block(const ReportRow &row)
{
    std::string attempts = std::to_string(row.attempts);
    // Tries are set flush right: 12 gets three blanks in front. A count over five digits gets
    // none, as the size check keeps the unsigned subtraction from wrapping.
    std::string block = line_of(fitted(visible(row.serial), SERIAL_WIDTH) + GAP +
                                fitted(visible(row.model), MODEL_WIDTH) + GAP +
                                fitted(outcome_words(row), OUTCOME_WIDTH) + GAP +
                                std::string(attempts.size() < ATTEMPTS_WIDTH ? ATTEMPTS_WIDTH - attempts.size() : 0,
                                            ' ') +
                                attempts + GAP + local_minute(row.last));
    std::string software = std::string(INDENT) + "software " + or_unknown(row.software_before) + " -> " +
                           or_unknown(row.software_after);
    if (!row.codeplug.empty()) software += "; codeplug " + visible(row.codeplug);
    block += line_of(software);
    // The block that did not convert, on a line of its own so that it is read whole.
    if (!row.codeplug_why.empty()) block += line_of(std::string(INDENT) + "not converted: " + visible(row.codeplug_why));
    // Only a radio not upgraded gets the line with code and words; a part-way one has the words of
    // its stored state in front.
    if (!row.outcome.radio_upgraded()) {
        std::string code = std::to_string(row.code);
        if (row.outcome.part_way()) code = upgrade_state_words(row.stored_state) + std::string("; ") + code;
        block += line_of(std::string(INDENT) + code + " " + visible(row.words));
    }
    std::string who = std::string(INDENT) + "verified " + (row.verified.empty() ? "nothing" : visible(row.verified)) +
                      "; PC " + or_unknown(row.host) + ", user " + or_unknown(row.user);
    block += line_of(who);
    return block;
}

std::string header_line()
{
    return line_of(fitted("SERIAL", SERIAL_WIDTH) + GAP + fitted("MODEL", MODEL_WIDTH) + GAP +
                   fitted("OUTCOME", OUTCOME_WIDTH) + GAP + "TRIES" + GAP + "LAST ATTEMPT");
}

std::string counts_line(const ReportTally &tally, size_t radios)
{
    // Attempts include those with no serial number, which belong to no radio, so they can exceed
    // the sum of the TRIES column: 2 radios, 5 attempts (1 ended before the radio was identified).
    std::string text = std::to_string(radios) + (radios == 1 ? " radio, " : " radios, ") +
                       std::to_string(tally.attempts()) + (tally.attempts() == 1 ? " attempt" : " attempts");
    if (tally.unidentified() > 0)
        text += " (" + std::to_string(tally.unidentified()) + " ended before the radio was identified)";
    if (tally.damaged() > 0)
        text += "; " + std::to_string(tally.damaged()) + (tally.damaged() == 1 ? " damaged line" : " damaged lines") +
                " left out";
    return line_of(text);
}

// The row's fields as their text, "" where not told; numbers as digits.
std::vector<std::string> field_values(const ReportRow &row)
{
    // Order and count must match FIELD_NAMES. A stored_state of -1 and a link_speed of 0 mean not
    // told and become empty; bytes stay raw here, as csv_field and json_string do the escaping.
    return {
        row.serial,
        row.model,
        outcome_name(row.outcome.kind),
        std::to_string(row.code),
        row.words,
        row.stored_state >= 0 ? std::to_string(row.stored_state) : "",
        row.software_before,
        row.software_after,
        row.codeplug,
        row.codeplug_why,
        row.verified,
        row.link_speed > 0 ? std::to_string(row.link_speed) : "",
        std::to_string(row.attempts),
        iso_time(row.first),
        iso_time(row.last),
        iso_utc(row.first),
        iso_utc(row.last),
        row.host,
        row.user,
        row.log,
    };
}

bool is_number_field(size_t k)
{
    // Goes by name, not position, so a field can be inserted without upsetting it; a new numeric
    // field has to be listed here or JSON quotes it.
    const std::string name = FIELD_NAMES[k];
    return name == "code" || name == "stored_state" || name == "link_speed" || name == "attempts";
}

std::string json_line(const ReportRow &row)
{
    const std::vector<std::string> values = field_values(row);
    std::string text = "{";
    for (size_t k = 0; k < values.size(); ++k) {
        if (k > 0) text += ",";
        text += json_string(FIELD_NAMES[k]) + ":";
        if (values[k].empty())
            text += "null";
        else
            text += is_number_field(k) ? values[k] : json_string(values[k]);
    }
    return text + "}\n";
}

std::string csv_line(const std::vector<std::string> &values)
{
    std::string text;
    for (size_t k = 0; k < values.size(); ++k) {
        if (k > 0) text += ",";
        // The header row passes through here as well. csv_field leaves no raw line break in a
        // value, so the CRLF is the one end of a row.
        text += csv_field(values[k]);
    }
    return text + CRLF;
}

}  // namespace

std::string json_string(std::string_view bytes)
{
    static const char HEX[] = "0123456789abcdef";
    std::string text = "\"";
    for (const char c : bytes) {
        // Plain char may be signed, which would make bytes above 0x7F negative and spoil the
        // comparisons and the shifts.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            text += '\\';
            text += c;
        } else if (u < 0x20 || u == 0x7F) {
            text += "\\u00";
            text += HEX[u >> 4];
            text += HEX[u & 0x0F];
        } else if (u > 0x7F) {
            // U+0080..U+00FF in UTF-8: two bytes.
            text += static_cast<char>(0xC0 | (u >> 6));
            // Byte 0xE9 gives 0xC3 then 0xA9: the top two bits go into the first byte, the low six
            // into the second.
            text += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            text += c;
        }
    }
    return text + "\"";
}

std::string csv_field(std::string_view bytes)
{
    static const char HEX[] = "0123456789ABCDEF";
    std::string text;
    bool quote = false;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        // Only commas and quotes call for quoting, since a line feed turns into the four
        // characters \x0A. The value a"b,c comes out as "a""b,c".
        if (c == ',' || c == '"') quote = true;
        if (c == '"') {
            text += "\"\"";
        } else if (u < 0x20 || u == 0x7F) {
            text += "\\x";
            text += HEX[u >> 4];
            text += HEX[u & 0x0F];
        } else {
            text += c;
        }
    }
    return quote ? "\"" + text + "\"" : text;
}

std::string report_text(const ReportTally &tally, ReportFormat format)
{
    const std::vector<ReportRow> rows = tally.rows();
    std::string text;
    switch (format) {
    case ReportFormat::text:
        text += header_line();
        for (const ReportRow &row : rows) text += text_block(row);
        text += counts_line(tally, rows.size());
        break;
    case ReportFormat::csv:
        text += csv_line(std::vector<std::string>(std::begin(FIELD_NAMES), std::end(FIELD_NAMES)));
        for (const ReportRow &row : rows) text += csv_line(field_values(row));
        break;
    case ReportFormat::json:
        // With no radios JSON yields an empty text, where CSV still has its header row and the
        // text form its header and counts.
        for (const ReportRow &row : rows) text += json_line(row);
        break;
    }
    return text;
}
