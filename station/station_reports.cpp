/*
 * Turns a port's report into one line of text and back, and carries that line over a pipe. A line
 * is the kind's name, its fields split by tabs, and a newline; one table gives the names and field
 * counts, while the formatter and the parser each spell out the field order and have to agree on
 * it. Sending formats first, then writes until the whole line is out or the report is dropped. An
 * operator's answer travels the other way as a single key byte.
 */
#include "station/station_reports.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/child_process.h"
#include "platform/descriptor_waits.h"

namespace {

struct KindName {
    StationReportKind kind;
    const char *name;
    size_t fields;  // after the name
};

// A new kind needs a row here and, if it has fields, a case in both switches below. Without a row
// its line has an empty name, which the parser refuses.
constexpr KindName KINDS[] = {
    {StationReportKind::waiting, "waiting", 0},   {StationReportKind::port_failed, "port-failed", 1},
    {StationReportKind::started, "started", 0},   {StationReportKind::radio, "radio", 2},
    {StationReportKind::step, "step", 3},         {StationReportKind::resumed, "resumed", 1},
    {StationReportKind::key, "key", 1},           {StationReportKind::outcome, "outcome", 4},
    {StationReportKind::gone, "gone", 0},         {StationReportKind::inspected, "inspected", 1},
};

// A tab inside a text would add a field and a newline would end the line early: "key" with the
// words "a<tab>b" would split into three parts where two are expected, and be refused.
std::string field(const std::string &text)
{
    std::string out = text;
    for (char &c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return out;
}

// Gives at least one element, even for an empty line, so the parser may look at the first
// unchecked. Empty fields are kept, so a radio without a model still has its three parts.
std::vector<std::string> split(const std::string &line)
{
    std::vector<std::string> fields;
    size_t from = 0;
    for (;;) {
        const size_t tab = line.find('\t', from);
        fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos) return fields;
        from = tab + 1;
    }
}

bool number(const std::string &text, long &value)
{
    if (text.empty()) return false;
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it, so an old error would spoil a good
    // number.
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return *end == '\0' && errno == 0;
}

bool number(const std::string &text, int &value)
{
    long wide = 0;
    if (!number(text, wide) || wide < -1000000 || wide > 1000000) return false;
    value = static_cast<int>(wide);
    return true;
}

bool sent_mid_upgrade(StationReportKind kind)
{
    return kind == StationReportKind::step || kind == StationReportKind::radio || kind == StationReportKind::resumed;
}

}  // namespace

std::string format_station_report(const StationReport &r)
{
    std::string line;
    for (const KindName &k : KINDS)
        if (k.kind == r.kind) line = k.name;
    switch (r.kind) {
    case StationReportKind::port_failed:
    case StationReportKind::key:
    case StationReportKind::inspected:
        line += "\t" + field(r.words);
        break;
    case StationReportKind::radio:
        line += "\t" + field(r.serial) + "\t" + field(r.model);
        break;
    case StationReportKind::step:
        line += "\t" + std::to_string(r.step) + "\t" + std::to_string(r.percent) + "\t" + std::to_string(r.seconds_left);
        break;
    case StationReportKind::resumed:
        line += "\t" + std::to_string(r.state);
        break;
    case StationReportKind::outcome:
        line += "\t" + std::to_string(r.result) + "\t" + std::to_string(r.logged_result) + "\t" +
                std::to_string(r.state_reached) + "\t" + field(r.words);
        break;
    default:
        break;
    }
    return line + "\n";
}

// Takes the line without its newline. Once name and field count match, r is overwritten, even if a
// number then proves bad, so use it only on true.
bool parse_station_report(const std::string &line, StationReport &r)
{
    const std::vector<std::string> f = split(line);
    const KindName *kind = nullptr;
    for (const KindName &k : KINDS)
        if (f[0] == k.name) kind = &k;
    if (kind == nullptr || f.size() != kind->fields + 1) return false;
    r = StationReport{};
    r.kind = kind->kind;
    switch (r.kind) {
    case StationReportKind::port_failed:
    case StationReportKind::key:
    case StationReportKind::inspected:
        r.words = f[1];
        return true;
    case StationReportKind::radio:
        r.serial = f[1];
        r.model = f[2];
        return true;
    case StationReportKind::step:
        return number(f[1], r.step) && number(f[2], r.percent) && number(f[3], r.seconds_left);
    case StationReportKind::resumed:
        return number(f[1], r.state);
    case StationReportKind::outcome:
        r.words = f[4];
        return number(f[1], r.result) && number(f[2], r.logged_result) && number(f[3], r.state_reached);
    default:
        return true;
    }
}

// True also when a report was dropped on a full pipe; false means the pipe failed.
bool send_station_report(int fd, const StationReport &report)
{
    const std::string line = format_station_report(report);
    size_t sent = 0;
    while (sent < line.size()) {
        const long n = write_descriptor(fd, line.data() + sent, line.size() - sent);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            // A line is shorter than PIPE_BUF, so nothing of it went. What an
            // upgrade reports between two frames is dropped rather than hold
            // it up; the rest is sent at a safe point and waits.
            if (sent_mid_upgrade(report.kind)) return true;
            if (!wait_until_writable(fd) && errno != EINTR) return false;
            continue;
        }
        // Zero counts as failure too, since retrying without progress could loop forever.
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

unsigned char key_of_answer(Answer answer) { return answer == Answer::go_on ? 'Y' : 'N'; }

// Any byte but a capital 'Y' declines, 'y' included.
Answer answer_of_key(unsigned char key) { return key == 'Y' ? Answer::go_on : Answer::decline; }
