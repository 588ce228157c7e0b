/*
 * Folds the lines of one or more service logs into one row per radio and prints the rows.
 * print_report turns each source into a path, calls begin_log, then add for each line of that log;
 * report_text later asks the tally for rows(). Column positions start afresh with each log, while
 * the radios, their index and the counters last as long as the tally. Each part of a row keeps the
 * time of the line that set it, so logs can be read in any order and only equal times depend on
 * which came first.
 */
#include "servicelog/report.h"
#include "upgrade/state_machine.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "core/result_codes.h"
#include "servicelog/log_time.h"
#include "servicelog/radio_index.h"
#include "servicelog/report_formats.h"
#include "servicelog/service_log.h"
#include "servicelog/service_log_feed.h"
#include "servicelog/service_log_reader.h"
#include "platform/files.h"

namespace {

constexpr int FINISHED_STATE = 6;
constexpr int64_t NO_TIME = INT64_MIN;
// Size of the fields array in add(). columns_of caps the split at it, so a column that a header
// puts at position 64 or beyond reads as absent.
constexpr size_t MOST_COLUMNS_READ = 64;

bool told(std::string_view field) { return !field.empty() && field != SERVICE_LOG_NONE; }

// A number field; false for "-", "" or anything not all digits.
bool number_of(std::string_view field, long &value)
{
    // Nine digits at most, up to 999999999, fit a 32-bit long without overflow. A field such as
    // 12x fails with value already 12, so value counts only when the result is true.
    if (field.empty() || field.size() > 9) return false;
    value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// The columns the report reads, by the header above the line.
enum Column {
    START, SERIAL, MODEL, FLASH, REACHED, RESULT, WORDS, CODEPLUG, WHY, CAME_FROM, PROGRAMMED,
    VERIFIED, LINK_SPEED, UTC_OFFSET, HOST, USER, COLUMN_COUNT
};
constexpr const char *COLUMN_NAMES[COLUMN_COUNT] = {
    "start", "serial", "model", "flash", "reached", "result", "words", "codeplug", "why", "came_from",
    "programmed", "verified", "link_speed", "utc_offset", "host", "user",
};

struct Columns {
    int at[COLUMN_COUNT];
    // One past the highest wanted position, so that a line is split no further than the report
    // reads: with user at position 25, it is 26.
    size_t most = 0;
};

Columns columns_of(const ServiceLogNames &names)
{
    Columns c;
    for (int k = 0; k < COLUMN_COUNT; ++k) {
        c.at[k] = names.column(COLUMN_NAMES[k]);
        if (c.at[k] >= 0 && static_cast<size_t>(c.at[k]) + 1 > c.most) c.most = static_cast<size_t>(c.at[k]) + 1;
    }
    c.most = std::min(c.most, MOST_COLUMNS_READ);
    return c;
}

// A radio as the report keeps it: each part of its row with the time of the
// line that told it, so that lines from several logs, read one log after
// another, settle in the order they happened.
struct Radio {
    ReportRow row;
    int64_t latest = NO_TIME;   // of the line that gave outcome, PC and user
    int64_t state_time = NO_TIME;
    int64_t before_time = NO_TIME;
    // Needed because this part keeps the earliest line: no time is below NO_TIME, so a bare
    // less-than test would never accept the first.
    bool before_known = false;
    int64_t after_time = NO_TIME;
    int64_t codeplug_time = NO_TIME;
    int64_t verified_time = NO_TIME;
    bool finished = false;
};

LoggedTime logged_time(int64_t utc, std::string_view start, std::string_view offset)
{
    return LoggedTime{utc, std::string(start), told(offset) ? std::string(offset) : std::string()};
}

}  // namespace

struct ReportTally::State {
    ServiceLogNames names;
    Columns columns = columns_of(names);
    std::string log;
    bool since_given = false;
    int64_t since = 0;
    std::vector<Radio> radios;
    RadioIndex index;
};

ReportTally::ReportTally() : state_(std::make_unique<State>()) {}
ReportTally::~ReportTally() = default;

void ReportTally::begin_log(const std::string &path, bool since_given, int64_t since)
{
    state_->names = ServiceLogNames();
    state_->columns = columns_of(state_->names);
    state_->log = path;
    state_->since_given = since_given;
    state_->since = since;
}

void ReportTally::add(std::string_view line)
{
    State &s = *state_;
    if (line.empty() || (line.size() == 1 && line[0] == '\r')) return;
    if (s.names.take_if_header(line)) {
        s.columns = columns_of(s.names);
        return;
    }
    std::string_view fields[MOST_COLUMNS_READ];
    const size_t n = split_service_log_fields(line, fields, s.columns.most);
    const auto at = [&](Column c) {
        const int k = s.columns.at[c];
        // A column absent from the header, or past the end of a short line, gives an empty view,
        // which told() and number_of() both turn down.
        return k >= 0 && static_cast<size_t>(k) < n ? fields[k] : std::string_view();
    };
    int64_t utc = 0;
    long code = 0;
    // A line cut short or overwritten: without its time or its code it
    // tells nothing that can be put in order.
    if (!log_time_utc(at(START), at(UTC_OFFSET), utc) || !number_of(at(RESULT), code)) {
        ++damaged_;
        return;
    }
    // A line exactly at since stays. Damaged lines are counted before this test, whatever their
    // age.
    if (s.since_given && utc < s.since) return;
    ++attempts_;
    const std::string_view serial = at(SERIAL);
    if (!told(serial)) {
        // Still counted in attempts_, so the rows' attempts add up to attempts_ less
        // unidentified_.
        ++unidentified_;
        return;
    }
    const std::string_view model = at(MODEL);
    const size_t place = s.index.place_of(serial, model);
    // place_of has just added the radio to the index, so its row must be added now or later places
    // would no longer match.
    if (place == s.radios.size()) {
        s.radios.emplace_back();
        s.radios.back().row.serial.assign(serial);
        s.radios.back().row.model.assign(model);
        s.radios.back().row.first = logged_time(utc, at(START), at(UTC_OFFSET));
    }
    Radio &radio = s.radios[place];
    ReportRow &row = radio.row;
    ++row.attempts;
    if (utc < row.first.utc) row.first = logged_time(utc, at(START), at(UTC_OFFSET));

    long reached = -1;
    const bool reached_told = number_of(at(REACHED), reached);
    // Equal times: the line read later is the later one (a log's own order).
    if (reached_told && utc >= radio.state_time) {
        radio.state_time = utc;
        row.stored_state = static_cast<int>(reached);
    }
    // What the radio held before its upgrade: the earliest line that tells.
    std::string_view before = at(CAME_FROM);
    if (!told(before)) before = at(FLASH);
    // A radio found already upgraded shows its new software, not the old. With lines at 200 and
    // then 100 the one at 100 wins; at equal times the first read stays.
    if (told(before) && code != RESULT_ALREADY_UPGRADED && (!radio.before_known || utc < radio.before_time)) {
        radio.before_known = true;
        radio.before_time = utc;
        row.software_before.assign(before);
    }
    // What it holds now: what an attempt programmed, or what one found
    // already upgraded.
    std::string_view after = at(PROGRAMMED);
    if (!told(after) && code == RESULT_ALREADY_UPGRADED) after = at(FLASH);
    if (told(after) && utc >= radio.after_time) {
        radio.after_time = utc;
        row.software_after.assign(after);
    }
    if (told(at(CODEPLUG)) && utc >= radio.codeplug_time) {
        radio.codeplug_time = utc;
        row.codeplug.assign(at(CODEPLUG));
        // Set along with codeplug, and cleared when this line gives no reason, so that a reason
        // from an older attempt does not linger.
        row.codeplug_why = told(at(WHY)) ? std::string(at(WHY)) : std::string();
    }
    if (told(at(VERIFIED)) && utc >= radio.verified_time) {
        radio.verified_time = utc;
        row.verified.assign(at(VERIFIED));
    }
    if (utc >= radio.latest) {
        radio.latest = utc;
        row.last = logged_time(utc, at(START), at(UTC_OFFSET));
        row.code = static_cast<int>(code);
        row.words.assign(at(WORDS));
        // Without a readable reached field the latest attempt does not count as finished, even if
        // an earlier one was.
        radio.finished = reached_told && reached == FINISHED_STATE;
        long speed = 0;
        row.link_speed = number_of(at(LINK_SPEED), speed) ? speed : 0;
        row.host = told(at(HOST)) ? std::string(at(HOST)) : std::string();
        row.user = told(at(USER)) ? std::string(at(USER)) : std::string();
        row.log = s.log;
    }
}

std::vector<ReportRow> ReportTally::rows() const
{
    // Pointers are sorted so that the rows' strings are not moved about; radios with equal latest
    // times keep the order they were first met.
    std::vector<const Radio *> order;
    order.reserve(state_->radios.size());
    for (const Radio &radio : state_->radios) order.push_back(&radio);
    std::stable_sort(order.begin(), order.end(),
                     [](const Radio *a, const Radio *b) { return a->latest < b->latest; });
    std::vector<ReportRow> rows;
    rows.reserve(order.size());
    for (const Radio *radio : order) {
        rows.push_back(radio->row);
        ReportRow &row = rows.back();
        AttemptFacts facts;
        facts.result = row.code;
        facts.state_reached = radio->finished ? STATE_FINISHED : row.stored_state;
        row.outcome = outcome_of(facts);
    }
    return rows;
}

std::string report_log_path(const std::string &source)
{
    PathFacts facts;
    if (look_at_path(source.c_str(), facts) && facts.kind == PathKind::directory)
        return source + (source.back() == '/' ? "" : "/") + SERVICE_LOG_FILE;
    return source;
}

int print_report(const ReportRequest &request, FILE *out, FILE *err)
{
    ReportTally tally;
    std::vector<std::string> sources = request.sources;
    if (sources.empty()) sources.push_back(SERVICE_LOG_FILE);
    for (const std::string &source : sources) {
        const std::string path = report_log_path(source);
        tally.begin_log(path, request.since_given, request.since);
        // One failed log ends the report; the text is put together only after every log was read,
        // so out gets no partial report.
        if (!feed_service_log(path.c_str(), [&](std::string_view line) { tally.add(line); }, err)) return 1;
    }
    const std::string text = report_text(tally, request.format);
    std::fwrite(text.data(), 1, text.size(), out);
    // The text form counts damaged lines in its last line; CSV and JSON have no place for them, so
    // err gets the count.
    if (tally.damaged() > 0 && request.format != ReportFormat::text)
        std::fprintf(err, "mptupg: %zu damaged line%s of the logs left out (no start time or result code)\n",
                     tally.damaged(), tally.damaged() == 1 ? "" : "s");
    return 0;
}
