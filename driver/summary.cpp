/*
 * Condenses a service log into a table with one row for each identified radio, then two lines of
 * totals. The log's lines are first gathered by radio, in the order the radios appear; the last
 * line of each then gives its outcome, together with the newest upgrade state its lines told. The
 * rows are all built before any text, because the column widths depend on the longest entry.
 */
#include "driver/summary.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/result_codes.h"
#include "driver/service_log.h"
#include "driver/service_log_reader.h"

namespace {

constexpr int FIRST_PART_WAY_STATE = 1;
constexpr int LAST_PART_WAY_STATE = 5;
constexpr const char *FINISHED_STATE = "6";
constexpr const char *COLUMN_GAP = "  ";

// The values index the counts array in the summary, so they must run from 0 and match its size.
enum class Standing { upgraded, part_way, not_upgraded };

struct Radio {
    std::string serial;
    std::string model;
    size_t last_line = 0;
    int stored_state = -1;  // the newest upgrade state a line of it told; -1: none
};

bool told(const std::string &field) { return !field.empty() && field != SERVICE_LOG_NONE; }

// A state field as a number; -1 for "-" or anything else.
int state_of(const std::string &field)
{
    // atoi alone would turn "-" into 0, which would pass for a state that was told.
    if (field.empty() || field.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::atoi(field.c_str());
}

// The range test rests on the numeric order of the result codes: a code placed between its two
// ends counts as a refusal too.
bool is_refusal(int code)
{
    return (code >= RESULT_OPERATOR_DECLINED && code <= RESULT_INTERNAL_EE_CHECKSUM) ||
           code == RESULT_UPGRADE_NOT_AVAILABLE;
}

// A radio is its serial and model together, so one serial under two models gives two rows. Lines
// without a serial are just counted, in unidentified.
std::vector<Radio> radios_of(const ServiceLogLines &log, size_t &unidentified)
{
    std::vector<Radio> radios;
    unidentified = 0;
    for (size_t i = 0; i < log.size(); ++i) {
        const std::string serial = log.field(i, "serial");
        const std::string model = log.field(i, "model");
        if (!told(serial)) {
            ++unidentified;
            continue;
        }
        Radio *radio = nullptr;
        for (Radio &r : radios)
            if (r.serial == serial && r.model == model) radio = &r;
        if (radio == nullptr) {
            radios.push_back(Radio{serial, model});
            // Taken after push_back, which may move the elements; the pointer is looked up afresh
            // for each line and never kept across one.
            radio = &radios.back();
        }
        radio->last_line = i;
        const int reached = state_of(log.field(i, "reached"));
        // A line that tells no state keeps the older one. With "3" and then "-", the radio still
        // stands at 3, while its words come from the second line.
        if (reached >= 0) radio->stored_state = reached;
    }
    return radios;
}

std::string outcome_of(const ServiceLogLines &log, const Radio &radio, Standing &standing)
{
    const size_t i = radio.last_line;
    const std::string result = log.field(i, "result");
    const int code = std::atoi(result.c_str());
    const std::string code_and_words = result + " " + log.field(i, "words");
    // Tested before the part-way states. The already-upgraded code suffices by itself, whatever
    // state the line gives; any other code, the default codeplug's included, needs the finished
    // state on the last line.
    if (code == RESULT_ALREADY_UPGRADED || log.field(i, "reached") == FINISHED_STATE) {
        standing = Standing::upgraded;
        if (code == RESULT_ALREADY_UPGRADED) return "already upgraded (210)";
        if (code == RESULT_CODEPLUG_NOT_CONVERTIBLE) return "upgraded with the default codeplug (207)";
        return "upgraded";
    }
    const int state = radio.stored_state;
    // A stored 3 with a failed last attempt reads as part-way at step 3, followed by that
    // attempt's code and words; -1 and 0 fall through to refused or failed.
    if (state >= FIRST_PART_WAY_STATE && state <= LAST_PART_WAY_STATE) {
        standing = Standing::part_way;
        return "part-way at step " + std::to_string(state) + " (" + upgrade_state_words(state) +
               "): " + code_and_words;
    }
    standing = Standing::not_upgraded;
    return (is_refusal(code) ? "refused: " : "failed: ") + code_and_words;
}

// Text at or over the width comes back whole; the test also keeps the unsigned subtraction from
// wrapping.
std::string padded(const std::string &text, size_t width)
{
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
}

}  // namespace

std::string service_log_summary(const ServiceLogLines &log)
{
    size_t unidentified = 0;
    const std::vector<Radio> radios = radios_of(log, unidentified);
    struct Row {
        std::string serial, model, outcome, when;
    };
    std::vector<Row> rows;
    size_t counts[3] = {0, 0, 0};
    size_t widths[3] = {0, 0, 0};
    for (const Radio &radio : radios) {
        Standing standing = Standing::not_upgraded;
        // outcome_of sets standing while the row is being built, so the count below has to come
        // after it. The time shown is the start of the radio's last attempt.
        Row row{radio.serial, radio.model, outcome_of(log, radio, standing), log.field(radio.last_line, "start")};
        ++counts[static_cast<int>(standing)];
        widths[0] = std::max(widths[0], row.serial.size());
        widths[1] = std::max(widths[1], row.model.size());
        widths[2] = std::max(widths[2], row.outcome.size());
        rows.push_back(row);
    }
    std::string text;
    for (const Row &row : rows)
        text += padded(row.serial, widths[0]) + COLUMN_GAP + padded(row.model, widths[1]) + COLUMN_GAP +
                padded(row.outcome, widths[2]) + COLUMN_GAP + row.when + "\n";
    text += std::to_string(radios.size()) + (radios.size() == 1 ? " radio: " : " radios: ") +
            std::to_string(counts[static_cast<int>(Standing::upgraded)]) + " upgraded, " +
            std::to_string(counts[static_cast<int>(Standing::part_way)]) + " part-way, " +
            std::to_string(counts[static_cast<int>(Standing::not_upgraded)]) + " not upgraded\n";
    // Counts log lines, not radios: five lines, one of them without a serial and the rest from two
    // radios, give 2 radios, 5 attempts and 1 unidentified.
    text += std::to_string(log.size()) + (log.size() == 1 ? " attempt, " : " attempts, ") +
            std::to_string(unidentified) + " of them ended before the radio was identified\n";
    return text;
}

int print_service_log_summary(const char *path, FILE *out, FILE *err)
{
    std::string text;
    // On a failure nothing goes to out, and errno supplies the reason, so no other call may come
    // between the read and the message.
    if (!read_service_log_file(path, text)) {
        std::fprintf(err, "mptupg: cannot read the service log %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    std::fputs(service_log_summary(ServiceLogLines(text)).c_str(), out);
    return 0;
}
