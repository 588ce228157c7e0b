#include "station/station_port.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "command/defaults.h"
#include "command/radio_link.h"
#include "core/result_codes.h"
#include "servicelog/codeplug_writing_records.h"
#include "servicelog/service_log.h"
#include "servicelog/service_log_at_once.h"
#include "station/station_probe.h"
#include "station/station_reports.h"
#include "terminal/upgrade_progress.h"
#include "platform/child_process.h"
#include "platform/clock.h"
#include "platform/descriptor_waits.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/operator_stop.h"
#include "platform/screen.h"
#include "platform/serial_port.h"
#include "platform/speaker.h"
#include "radio/read_back.h"
#include "screens/displays.h"
#include "upgrade/attempt_record.h"
#include "upgrade/codeplug_backup.h"
#include "upgrade/codeplug_file_names.h"
#include "upgrade/upgrade.h"
#include "upgrade/upgrade_session.h"

namespace {

constexpr int PROBE_PERIOD_MS = 1000;  // at most one probe a second
constexpr int GONE_AFTER_MISSES = 2;   // checks without an answer before the radio counts as gone
constexpr int KEY_ENTER = '\r';
// The warning's rows on the screen the upgrade drew: what the row's question says.
constexpr int WARNING_FIRST_ROW = 9;
constexpr int WARNING_LAST_ROW = 10;

// The port's process: its pipes to the station, and what it has told the
// station of the radio it upgrades now.
class PortProcess {
public:
    PortProcess(int report_fd_given, int key_fd_given) : report_fd(report_fd_given), key_fd(key_fd_given) {}
    int serve(const StationPortSetup &setup);

    void report(const StationReport &r);
    void report(StationReportKind kind, const std::string &words = "");
    void on_progress(UpgradeStep step, int percent, long seconds_left);
    // Waits ms milliseconds, or less when asked to end; keys typed meanwhile
    // answer nothing and are dropped. false when the port is to end.
    bool pause_ms(int ms);

    const int report_fd;
    const int key_fd;
    bool station_gone = false;  // the report pipe broke or the key pipe closed: nobody can answer

private:
    void report_attempt_news();
    bool wait_for_radio(RadioLink &link);
    bool wait_until_radio_gone(RadioLink &link);
    void upgrade_one_radio(RadioLink &link, UpgradeSession &session);

    bool radio_reported = false;
    bool resume_reported = false;
    // The radio this port's process is upgrading now.
    const UpgradeSession *current_session = nullptr;
};

// The progress listener is a plain function: it reaches the port here.
PortProcess *port_of_progress = nullptr;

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

// The identity and a resumed upgrade, as soon as the attempt has them.
void PortProcess::report_attempt_news()
{
    if (current_session == nullptr) return;
    const AttemptRecord &record = current_session->record;
    if (!radio_reported && !record.serial_number.empty()) {
        StationReport r;
        r.kind = StationReportKind::radio;
        r.serial = identity_field(record.serial_number);
        r.model = identity_field(record.model_number);
        report(r);
        radio_reported = true;
    }
    if (!resume_reported && record.state_at_start > 0) {
        StationReport r;
        r.kind = StationReportKind::resumed;
        r.state = record.state_at_start;
        report(r);
        resume_reported = true;
    }
}

void PortProcess::on_progress(UpgradeStep step, int percent, long seconds_left)
{
    report_attempt_news();
    StationReport r;
    r.kind = StationReportKind::step;
    r.step = static_cast<int>(step);
    r.percent = percent;
    r.seconds_left = seconds_left;
    report(r);
}

void progress_to_port(UpgradeStep step, int percent, long seconds_left)
{
    if (port_of_progress != nullptr) port_of_progress->on_progress(step, percent, seconds_left);
}

class SilentSpeaker : public Speaker {
public:
    void tone(int, int) override {}
};

// The row's keys. A wait for a key tells the station what the screen asks.
class RowKeyboard : public Keyboard {
public:
    RowKeyboard(PortProcess &port, const Screen &screen, bool answer_at_once)
        : port_(port), screen_(screen), answer_at_once_(answer_at_once)
    {
    }
    bool key_pending() override
    {
        return !answer_at_once_ && readable_now(port_.key_fd);
    }
    int read_key() override
    {
        if (answer_at_once_) return KEY_ENTER;
        port_.report(StationReportKind::key, question());
        for (;;) {
            if (operator_stop_requested()) return KEY_ESC;
            unsigned char key = 0;
            const long n = read_descriptor(port_.key_fd, &key, 1);
            if (n == 1) return key;
            if (n < 0 && errno == EINTR) continue;
            // The station has gone: nobody can answer. The way that keeps the most.
            port_.station_gone = true;
            return KEY_ESC;
        }
    }

private:
    std::string question() const
    {
        std::string words;
        for (int row = WARNING_FIRST_ROW; row <= WARNING_LAST_ROW; ++row) {
            std::string text = screen_.row_text(row);
            const size_t first = text.find_first_not_of(' ');
            if (first == std::string::npos) continue;
            text = text.substr(first, text.find_last_not_of(' ') - first + 1);
            words += (words.empty() ? "" : " ") + text;
        }
        return words;
    }
    PortProcess &port_;
    const Screen &screen_;
    bool answer_at_once_;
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

bool radio_still_there(RadioLink &link)
{
    if (loader_answers(link)) return true;
    link.close_protocol();  // the port is free for the probe
    std::string why;
    const ProbeAnswer answer = probe_for_bootstrap_radio(link, why);
    // A probe that found a controller has begun its download: it is finished,
    // so that the radio is never left half way in its ROM.
    if (answer == ProbeAnswer::bootstrap_radio) bootstrap_radio(link);
    return answer == ProbeAnswer::bootstrap_radio || answer == ProbeAnswer::other;
}

// Keeps the outcome until the radio has gone; false when the port is to end first.
bool PortProcess::wait_until_radio_gone(RadioLink &link)
{
    int misses = 0;
    while (misses < GONE_AFTER_MISSES) {
        if (!pause_ms(PROBE_PERIOD_MS)) return false;
        misses = radio_still_there(link) ? 0 : misses + 1;
    }
    link.close_protocol();
    report(StationReportKind::gone);
    return true;
}

void PortProcess::upgrade_one_radio(RadioLink &link, UpgradeSession &session)
{
    report(StationReportKind::started);
    radio_reported = false;
    resume_reported = false;
    forget_verified_parts();  // the log line tells this attempt's read-backs
    const int result = upgrade_radio(link, session);
    const AttemptRecord &record = session.record;
    report_attempt_news();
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
    RadioLink link(setup.link_settings);
    set_serial_device_override(link.settings.port_number, setup.device);
    // This port's radio, one after another: its backup named by its serial,
    // the transfer file by the port.
    const std::unique_ptr<UpgradeSession> session = std::make_unique<UpgradeSession>();
    session->accept_default_codeplug = setup.accept_default;
    session->codeplug_writing_recorded = this_directory_shows_codeplug_writing;
    current_session = session.get();
    keep_service_log_line_ready(setup.device, link.settings.link_speed.bits_per_second, *session);
    name_codeplug_files_for_station(setup.device);
    remove_leftover_transfer_file(codeplug_files_for(nullptr));  // left by this port's process when it was killed

    Screen screen;
    SilentSpeaker speaker;
    RowKeyboard keyboard(*this, screen, setup.accept_default);
    displays_attach(&screen, &keyboard, &speaker);
    connect_upgrade_progress(link, upgrade_work_from_images(read_back_scope() == ReadBackScope::everything), false);
    set_upgrade_progress_listener(progress_to_port);

    while (wait_for_radio(link)) {
        upgrade_one_radio(link, *session);
        if (operator_stop_requested() || !wait_until_radio_gone(link)) break;
    }
    link.close_protocol();
    remove_temporary_files_now();  // this process's own; the other ports' are theirs
    set_upgrade_progress_listener(nullptr);
    disconnect_upgrade_progress();
    displays_attach(nullptr, nullptr, nullptr);
    return 0;
}

int serve_station_port(const StationPortSetup &setup)
{
    PortProcess port(setup.report_fd, setup.key_fd);
    port_of_progress = &port;
    const int status = port.serve(setup);
    port_of_progress = nullptr;
    return status;
}
