#include "station/station_port.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "command/link_settings.h"
#include "command/radio_link.h"
#include "core/result_codes.h"
#include "servicelog/codeplug_writing_records.h"
#include "servicelog/service_log.h"
#include "servicelog/service_log_at_once.h"
#include "station/station_probe.h"
#include "station/station_reports.h"
#include "terminal/look_loop.h"
#include "terminal/upgrade_progress.h"
#include "terminal/trace_marks.h"
#include "platform/child_process.h"
#include "platform/clock.h"
#include "platform/descriptor_waits.h"
#include "platform/files.h"
#include "platform/operator_stop.h"
#include "platform/serial_port.h"
#include "platform/serial_trace.h"
#include "radio/read_back.h"
#include "radio/service_protocol.h"
#include "screens/displays.h"
#include "servicelog/codeplug_writing_records.h"
#include "servicelog/service_log.h"
#include "servicelog/service_log_at_once.h"
#include "station/station_probe.h"
#include "station/station_reports.h"
#include "upgrade/attempt_observer.h"
#include "upgrade/attempt_record.h"
#include "upgrade/codeplug_backup.h"
#include "upgrade/codeplug_file_names.h"
#include "upgrade/upgrade.h"
#include "upgrade/upgrade_session.h"

namespace {

constexpr int PROBE_PERIOD_MS = 1000;  // at most one probe a second
constexpr int GONE_AFTER_MISSES = 2;   // checks without an answer before the radio counts as gone
// What the row's key answers to a question (the station sends a decline).
constexpr const char *ROW_KEY_DECLINES = ": keep it, skip radio";

// What the port finds once a radio's outcome is in.
enum class AfterOutcome {
    gone,        // nothing answers any more: the port waits for a radio
    next_radio,  // a radio in bootstrap mode: its download is under way, upgrade it
    end,         // the port is to end
};

// The port's process: its pipes to the station, one radio after another.
class PortProcess {
public:
    PortProcess(int report_fd_given, int key_fd_given) : report_fd(report_fd_given), key_fd(key_fd_given) {}
    int serve(const StationPortSetup &setup);

    void report(const StationReport &r);
    void report(StationReportKind kind, const std::string &words = "");
    // Waits ms milliseconds, or less when asked to end; keys typed meanwhile
    // answer nothing and are dropped. false when the port is to end.
    bool pause_ms(int ms);

    const int report_fd;
    const int key_fd;
    bool station_gone = false;  // the report pipe broke or the key pipe closed: nobody can answer

private:
    bool wait_for_radio(RadioLink &link);
    AfterOutcome wait_until_radio_gone(RadioLink &link);
    void upgrade_one_radio(RadioLink &link, UpgradeSession &session, AttemptObserver &observer);
    void inspect_one_radio(RadioLink &link, UpgradeSession &session, AttemptObserver &observer);
};

void PortProcess::report(const StationReport &r)
{
    if (!station_gone && !send_station_report(report_fd, r)) station_gone = true;
}

void PortProcess::report(StationReportKind kind, const std::string &words)
{
    StationReport r;
    r.kind = kind;
    r.words = words;
    report(r);
}

// The port's watcher of each attempt: its steps, identity and a resumed
// upgrade go to the station's row as they come, and a question is put on the
// row and answered with the row's key.
class StationPortObserver : public ProgressObserver {
public:
    StationPortObserver(PortProcess &port, RadioLink &link, const UpgradeWork &work, bool answer_at_once)
        : ProgressObserver(link, work), port_(port), answer_at_once_(answer_at_once)
    {
    }
    void attempt_begun() override
    {
        ProgressObserver::attempt_begun();
        radio_reported_ = false;
    }
    void resumed(int state) override
    {
        ProgressObserver::resumed(state);
        StationReport r;
        r.kind = StationReportKind::resumed;
        r.state = state;
        port_.report(r);
    }
    void record_noted(const AttemptRecord &record) override
    {
        ProgressObserver::record_noted(record);
        if (radio_reported_ || record.serial_number.empty()) return;
        StationReport r;
        r.kind = StationReportKind::radio;
        r.serial = identity_field(record.serial_number);
        r.model = identity_field(record.model_number);
        port_.report(r);
        radio_reported_ = true;
    }
    void show_progress(UpgradeStep step, int percent, long seconds_left) override
    {
        if (step == UpgradeStep::none) return;
        StationReport r;
        r.kind = StationReportKind::step;
        r.step = static_cast<int>(step);
        r.percent = percent;
        r.seconds_left = seconds_left;
        port_.report(r);
    }
    // --accept-default-codeplug: nobody is there to answer, and the answer
    // that changes nothing is taken at once.
    Answer ask(const Question &question) override
    {
        if (answer_at_once_) return Answer::decline;
        port_.report(StationReportKind::key, question_words(question) + ROW_KEY_DECLINES);
        for (;;) {
            if (operator_stop_requested()) return Answer::decline;
            unsigned char key = 0;
            const long n = read_descriptor(port_.key_fd, &key, 1);
            if (n == 1) return answer_of_key(key);
            if (n < 0 && errno == EINTR) continue;
            // The station has gone: nobody can answer. The way that keeps the most.
            port_.station_gone = true;
            return Answer::decline;
        }
    }

private:
    PortProcess &port_;
    bool answer_at_once_;
    bool radio_reported_ = false;
};

bool PortProcess::pause_ms(int ms)
{
    const int stop_fd = operator_stop_fd();
    WatchedDescriptor fds[2];
    fds[0].fd = key_fd;
    fds[1].fd = stop_fd;
    int left = ms;
    while (left > 0 && !operator_stop_requested() && !station_gone) {
        const int64_t began = monotonic_ms();
        const int ready = wait_until_readable(fds, stop_fd >= 0 ? 2 : 1, left);
        if (ready > 0 && (fds[0].readable || fds[0].ended)) {
            unsigned char dropped[16];
            if (read_descriptor(key_fd, dropped, sizeof dropped) <= 0) station_gone = true;
        }
        left -= static_cast<int>(monotonic_ms() - began);
    }
    return !operator_stop_requested() && !station_gone;
}

// Waits for a radio in bootstrap mode; false when the port is to end first.
// True with the radio's download begun by the probe: the upgrade goes on
// with it at once.
bool PortProcess::wait_for_radio(RadioLink &link)
{
    report(StationReportKind::waiting);
    ProbeAnswer last = ProbeAnswer::nothing;
    std::string last_why;
    for (;;) {
        const int64_t began = monotonic_ms();
        std::string why;
        const ProbeAnswer answer = probe_for_bootstrap_radio(link, why);
        if (answer == ProbeAnswer::bootstrap_radio) return true;
        if (answer != last || why != last_why) {
            if (answer == ProbeAnswer::nothing) report(StationReportKind::waiting);
            else report(StationReportKind::port_failed, why);
            last = answer;
            last_why = why;
        }
        const int spent = static_cast<int>(monotonic_ms() - began);
        if (!pause_ms(PROBE_PERIOD_MS - std::min(spent, PROBE_PERIOD_MS - 1))) return false;
    }
}

// What is on the port after an outcome. The loader of the radio just done
// answers while that radio stays connected. A controller in bootstrap mode is
// never the radio just done, whose loader was running: it is the next radio
// (connected in its place, however soon), or that radio switched off and on
// (after a power cut with the cable in, say), and either is to be upgraded.
enum class OnPort { same_radio, next_radio, nothing };

OnPort what_is_on_port(RadioLink &link)
{
    if (loader_answers(link)) return OnPort::same_radio;
    std::string why;  // the probe's open takes the port over from the loader's object
    const ProbeAnswer answer = probe_for_bootstrap_radio(link, why);
    if (answer == ProbeAnswer::bootstrap_radio) return OnPort::next_radio;
    return answer == ProbeAnswer::other ? OnPort::same_radio : OnPort::nothing;
}

// Keeps the outcome until the radio has gone or the next one is there.
AfterOutcome PortProcess::wait_until_radio_gone(RadioLink &link)
{
    int misses = 0;
    while (misses < GONE_AFTER_MISSES) {
        if (!pause_ms(PROBE_PERIOD_MS)) return AfterOutcome::end;
        const OnPort on_port = what_is_on_port(link);
        if (on_port == OnPort::next_radio) return AfterOutcome::next_radio;
        misses = on_port == OnPort::same_radio ? 0 : misses + 1;
    }
    link.close_protocol();
    report(StationReportKind::gone);
    return AfterOutcome::gone;
}

void PortProcess::upgrade_one_radio(RadioLink &link, UpgradeSession &session, AttemptObserver &observer)
{
    report(StationReportKind::started);
    forget_verified_parts();  // the log line tells this attempt's read-backs
    const int result = upgrade_radio(link, session, observer);
    const AttemptRecord &record = session.record;
    std::string words = result_words(result);
    bool written = false;
    if (const int error = append_to_service_log(record, link, &written))
        words += "; " + service_log_note(SERVICE_LOG_FILE, error, written);
    forget_service_log_line_ready();  // the line is in, or it cannot be
    StationReport r;
    r.kind = StationReportKind::outcome;
    r.result = result;
    r.logged_result = logged_result(record);
    r.state_reached = record.state_reached;
    r.words = words;
    report(r);
}

// The radio looked at, nothing written to it: the row tells what the upgrade would do.
void PortProcess::inspect_one_radio(RadioLink &link, UpgradeSession &session, AttemptObserver &observer)
{
    report(StationReportKind::started);
    Inspection inspection;
    std::string note;
    inspect_and_log(link, session, inspection, note, observer);
    const std::string words = station_inspection_words(inspection);
    report(StationReportKind::inspected, note.empty() ? words : words + "; " + note);
}

}  // namespace

std::string station_port_tag(const std::string &device)
{
    std::string tag = device.compare(0, 5, "/dev/") == 0 ? device.substr(5) : device;
    for (char &c : tag)
        if (c == '/') c = '_';
    return tag;
}

int PortProcess::serve(const StationPortSetup &setup)
{
    make_descriptor_not_wait(report_fd);  // a stalled station never stalls an upgrade
    take_stop_signals_away_from_terminal();
    // This port's radio link, on the settings the station was given.
    RadioLink link(setup.link_settings, service_link_makers());
    link.settings.device_path = setup.device;
    // This port's radio, one after another: its backup named by its serial,
    // the transfer file by the port.
    const std::unique_ptr<UpgradeSession> session = std::make_unique<UpgradeSession>();
    session->accept_default_codeplug = setup.accept_default;
    session->codeplug_writing_recorded = this_directory_shows_codeplug_writing;
    if (!setup.inspect)  // an inspection changes nothing: a stop at once leaves no attempt to log
        keep_service_log_line_ready(setup.device, link.settings.link_speed.bits_per_second);
    name_codeplug_files_for_station(setup.device);
    remove_leftover_transfer_file(codeplug_files_for(nullptr));  // left by this port's process when it was killed

    StationPortObserver rows_observer(*this, link,
                                      upgrade_work_from_images(link.settings.read_back == ReadBackScope::everything),
                                      setup.accept_default);
    TraceMarks observer(rows_observer);  // nothing written without a trace
    // This port's own trace, started before its first open so that the
    // station's setting (a directory) is never taken for a file.
    if (!setup.trace_path.empty())
        if (const int error = start_serial_trace(setup.trace_path))
            report(StationReportKind::port_failed,
                   "cannot write the trace to " + setup.trace_path + ": " + file_error_text(error) +
                       "; the port goes on untraced");

    bool radio_there = wait_for_radio(link);
    while (radio_there) {
        if (setup.inspect)
            inspect_one_radio(link, *session, observer);
        else
            upgrade_one_radio(link, *session, observer);
        if (operator_stop_requested()) break;
        const AfterOutcome after = wait_until_radio_gone(link);
        if (after == AfterOutcome::end) break;
        radio_there = after == AfterOutcome::next_radio || wait_for_radio(link);
    }
    link.close_protocol();
    finish_serial_trace();  // the process ends with _exit: nothing at exit writes the rest
    remove_temporary_files_now();  // this process's own; the other ports' are theirs
    return 0;
}

int serve_station_port(const StationPortSetup &setup)
{
    PortProcess port(setup.report_fd, setup.key_fd);
    return port.serve(setup);
}
