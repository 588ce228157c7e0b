#include "servicelog/service_log_at_once.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "core/result_codes.h"
#include "servicelog/service_log.h"
#include "platform/append_file.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

constexpr size_t LINE_ROOM = 4096;
constexpr const char *AT_ONCE = ", ended at once (a frame may have been cut short)";
constexpr int64_t MS_PER_TENTH = 100;

// Two buffers: one is written while the handler may read the other.
struct ReadyLine {
    char start[LINE_ROOM];  // the line up to the seconds field
    size_t start_length;
    char rest[LINE_ROOM];   // from the tab after the seconds
    size_t rest_length;
};
ReadyLine lines[2];
volatile sig_atomic_t ready = -1;  // the buffer the handler takes; -1: none
char header[LINE_ROOM];
size_t header_length = 0;
int64_t begun_ms = 0;  // monotonic

bool copy_into(char *to, size_t &length, const std::string &text)
{
    if (text.size() > LINE_ROOM) return false;
    std::memcpy(to, text.data(), text.size());
    length = text.size();
    return true;
}

std::string port_in_use;  // the device of the attempts' lines
long link_speed_in_use = 0;  // and their service link's bits/s

// upgrade_state: where the radio's upgrade stands now.
void make_line_ready(const AttemptRecord &record, int upgrade_state)
{
    // No step yet: the attempt begins now (its first step follows at once).
    if (record.step.empty()) begun_ms = monotonic_ms();
    AttemptRecord stopped = record;
    stopped.result = RESULT_STOPPED_BY_OPERATOR;
    stopped.step = (record.step.empty() ? std::string("starting") : record.step) + AT_ONCE;
    if (stopped.state_at_start >= 0) stopped.state_reached = upgrade_state;
    const std::string line = service_log_line(stopped, service_log_context(stopped, port_in_use, link_speed_in_use));
    // start \t seconds \t rest: the seconds are the handler's.
    const size_t first_tab = line.find('\t');
    const size_t second_tab = first_tab == std::string::npos ? first_tab : line.find('\t', first_tab + 1);
    if (second_tab == std::string::npos) return;
    const int next = ready == 0 ? 1 : 0;
    ReadyLine &l = lines[next];
    if (!copy_into(l.start, l.start_length, line.substr(0, first_tab + 1)) ||
        !copy_into(l.rest, l.rest_length, line.substr(second_tab)))
        return;
    ready = next;
}


// "12.3" for the tenths of seconds since the attempt began.
size_t seconds_text(char *to)
{
    long tenths = static_cast<long>((monotonic_ms() - begun_ms) / MS_PER_TENTH);
    if (tenths < 0) tenths = 0;
    char reversed[24];
    size_t n = 0;
    reversed[n++] = static_cast<char>('0' + tenths % 10);
    reversed[n++] = '.';
    long whole = tenths / 10;
    do {
        reversed[n++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole > 0 && n < sizeof reversed);
    for (size_t i = 0; i < n; ++i) to[i] = reversed[n - 1 - i];
    return n;
}

}  // namespace

void keep_service_log_line_ready(const std::string &port, long link_speed)
{
    port_in_use = port;
    link_speed_in_use = link_speed;
    std::string text = service_log_header();
    if (!copy_into(header, header_length, text)) header_length = 0;
}

void ready_service_log_line(const AttemptRecord &record, int upgrade_state)
{
    if (port_in_use.empty() && link_speed_in_use == 0) return;  // not kept in this program
    make_line_ready(record, upgrade_state);
}

void forget_service_log_line_ready() { ready = -1; }

void write_service_log_line_now()
{
    const int which = ready;
    if (which < 0) return;
    ready = -1;
    const ReadyLine &l = lines[which];
    long long size = 0;
    const int fd = open_for_appending(SERVICE_LOG_FILE, size);
    if (fd < 0) return;
    char line[3 * LINE_ROOM];
    size_t n = 0;
    if (size == 0) {
        std::memcpy(line, header, header_length);
        n = header_length;
    }
    std::memcpy(line + n, l.start, l.start_length);
    n += l.start_length;
    n += seconds_text(line + n);
    std::memcpy(line + n, l.rest, l.rest_length);
    n += l.rest_length;
    write_all_signal_safe(fd, line, n);  // one write: never split by another program's line
    end_append_signal_safe(fd);
}
