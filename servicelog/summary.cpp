#include "servicelog/summary.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <vector>

#include "core/result_codes.h"
#include "servicelog/service_log.h"
#include "servicelog/service_log_reader.h"
#include "servicelog/log_field_text.h"
#include "servicelog/radio_index.h"
#include "servicelog/service_log_feed.h"
#include "upgrade/attempt_outcome.h"
#include "upgrade/upgrade_steps.h"
#include "platform/files.h"

namespace {

constexpr int FINISHED_STATE = 6;
constexpr int NO_RESULT = -1;  // no code of the table
constexpr const char *COLUMN_GAP = "  ";

enum class Standing { upgraded, part_way, not_upgraded };

// A radio as the summary keeps it: what its last line said, and the newest
// stored state any of its lines told. Small, so that a log of years holds
// memory by its radios, never by its lines.
struct Radio {
    std::string serial;
    std::string model;
    std::string start;   // of its last line
    std::string result;  // of its last line, as the field has it
    std::string words;   // of its last line
    bool finished = false;  // its last line reached the finished state
    int stored_state = -1;  // the newest upgrade state a line of it told; -1: none
};

bool told(std::string_view field) { return !field.empty() && field != SERVICE_LOG_NONE; }

// A state field as a number; -1 for "-" or anything else.
int state_of(std::string_view field)
{
    if (field.empty() || field.size() > 2) return -1;
    int state = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') return -1;
        state = state * 10 + (c - '0');
    }
    return state;
}

// The columns the summary reads, by the header above the line.
struct Columns {
    int start, serial, model, reached, result, words;
    size_t most;
};

Columns columns_of(const ServiceLogNames &names)
{
    Columns c{names.column("start"),   names.column("serial"), names.column("model"),
              names.column("reached"), names.column("result"), names.column("words"), 0};
    for (const int k : {c.start, c.serial, c.model, c.reached, c.result, c.words})
        if (k >= 0 && static_cast<size_t>(k) + 1 > c.most) c.most = static_cast<size_t>(k) + 1;
    return c;
}

constexpr size_t MOST_COLUMNS_READ = 64;

}  // namespace

// The radios of a log, fed its lines one at a time.
class SummaryTally {
public:
    SummaryTally() : columns_(columns_of(names_)) {}
    void add(std::string_view line);
    std::string text() const;

private:
    std::string outcome_of(const Radio &radio, Standing &standing) const;

    ServiceLogNames names_;
    Columns columns_;
    size_t radio_of(std::string_view serial, std::string_view model);

    std::vector<Radio> radios_;  // in the order of their first lines
    RadioIndex index_;
    size_t attempts_ = 0;
    size_t unidentified_ = 0;
};

void SummaryTally::add(std::string_view line)
{
    if (line.empty() || (line.size() == 1 && line[0] == '\r')) return;
    if (names_.take_if_header(line)) {
        columns_ = columns_of(names_);
        return;
    }
    std::string_view fields[MOST_COLUMNS_READ];
    const size_t n = split_service_log_fields(line, fields, std::min(columns_.most, MOST_COLUMNS_READ));
    const auto at = [&](int k) { return k >= 0 && static_cast<size_t>(k) < n ? fields[k] : std::string_view(); };
    // A look at a radio (--inspect) changed nothing: no attempt, no outcome.
    if (at(columns_.words) == INSPECTED_WORDS) return;
    ++attempts_;
    const std::string_view serial = at(columns_.serial);
    const std::string_view model = at(columns_.model);
    if (!told(serial)) {
        ++unidentified_;
        return;
    }
    Radio &radio = radios_[radio_of(serial, model)];
    radio.start.assign(at(columns_.start));
    radio.result.assign(at(columns_.result));
    radio.words.assign(at(columns_.words));
    const int reached = state_of(at(columns_.reached));
    radio.finished = reached == FINISHED_STATE;
    if (reached >= 0) radio.stored_state = reached;
}

// The index of the radio of that serial and model, a new one when none is.
size_t SummaryTally::radio_of(std::string_view serial, std::string_view model)
{
    const size_t place = index_.place_of(serial, model);
    if (place == radios_.size()) {
        radios_.emplace_back();
        radios_.back().serial.assign(serial);
        radios_.back().model.assign(model);
    }
    return place;
}

std::string SummaryTally::outcome_of(const Radio &radio, Standing &standing) const
{
    AttemptFacts facts;
    // A line cut short before its result tells no code: not a success.
    facts.result = radio.result.empty() ? NO_RESULT : std::atoi(radio.result.c_str());
    facts.state_reached = radio.finished ? FINISHED_STATE : radio.stored_state;
    const Outcome outcome = ::outcome_of(facts);
    const std::string code_and_words = visible(radio.result) + " " + visible(radio.words);
    if (outcome.radio_upgraded()) {
        standing = Standing::upgraded;
        if (outcome.kind == OutcomeKind::already_upgraded) return "already upgraded (210)";
        if (outcome.kind == OutcomeKind::upgraded_default) return "upgraded with the default codeplug (207)";
        return "upgraded";
    }
    // A stop or a decline leaves a radio that was part-way part-way.
    if (outcome.part_way()) {
        standing = Standing::part_way;
        return "part-way at step " + std::to_string(outcome.step()) + " of " + std::to_string(UPGRADE_STEP_COUNT) +
               " (" + upgrade_state_words(outcome.state) + "): " + code_and_words;
    }
    standing = Standing::not_upgraded;
    return (outcome.kind == OutcomeKind::refused || outcome.kind == OutcomeKind::declined ? "refused: " : "failed: ") +
           code_and_words;
}

namespace {

std::string padded(const std::string &text, size_t width)
{
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
}

}  // namespace

std::string SummaryTally::text() const
{
    struct Row {
        std::string serial, model, outcome, when;
    };
    std::vector<Row> rows;
    rows.reserve(radios_.size());
    size_t counts[3] = {0, 0, 0};
    size_t widths[3] = {0, 0, 0};
    for (const Radio &radio : radios_) {
        Standing standing = Standing::not_upgraded;
        Row row{visible(radio.serial), visible(radio.model), outcome_of(radio, standing), visible(radio.start)};
        ++counts[static_cast<int>(standing)];
        widths[0] = std::max(widths[0], row.serial.size());
        widths[1] = std::max(widths[1], row.model.size());
        widths[2] = std::max(widths[2], row.outcome.size());
        rows.push_back(std::move(row));
    }
    std::string text;
    for (const Row &row : rows)
        text += padded(row.serial, widths[0]) + COLUMN_GAP + padded(row.model, widths[1]) + COLUMN_GAP +
                padded(row.outcome, widths[2]) + COLUMN_GAP + row.when + "\n";
    text += std::to_string(radios_.size()) + (radios_.size() == 1 ? " radio: " : " radios: ") +
            std::to_string(counts[static_cast<int>(Standing::upgraded)]) + " upgraded, " +
            std::to_string(counts[static_cast<int>(Standing::part_way)]) + " part-way, " +
            std::to_string(counts[static_cast<int>(Standing::not_upgraded)]) + " not upgraded\n";
    text += std::to_string(attempts_) + (attempts_ == 1 ? " attempt, " : " attempts, ") +
            std::to_string(unidentified_) + " of them ended before the radio was identified\n";
    return text;
}

std::string service_log_summary(const std::string &log_text)
{
    SummaryTally tally;
    std::string_view rest(log_text);
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        tally.add(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return tally.text();
}

int print_service_log_summary(const char *path, FILE *out, FILE *err)
{
    SummaryTally tally;
    if (!feed_service_log(path, [&](std::string_view line) { tally.add(line); }, err)) return 1;
    const std::string text = tally.text();
    std::fwrite(text.data(), 1, text.size(), out);
    return 0;
}
