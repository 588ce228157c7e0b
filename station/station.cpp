// The station: its ports' processes, their rows and the operator's keys
// (station/station.h says how and why).
#include "station/station.h"

#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "command/radio_link.h"
#include "failure/failure_facts.h"
#include "servicelog/service_log.h"
#include "station/part_way_radios.h"
#include "station/station_port.h"
#include "station/station_reports.h"
#include "station/station_traces.h"
#include "terminal/terminal_checks.h"
#include "terminal/terminal_displays.h"
#include "core/progress_plan.h"
#include "images/fileinfo.h"
#include "platform/append_file.h"
#include "platform/child_process.h"
#include "platform/clock.h"
#include "platform/descriptor_waits.h"
#include "platform/keyboard.h"
#include "platform/operator_stop.h"
#include "platform/screen.h"
#include "platform/terminal_keyboard.h"
#include "platform/terminal_window.h"
#include "screens/displays.h"
#include "screens/station_table.h"
#include "upgrade/attempt_outcome.h"
#include "upgrade/upgrade_steps.h"

namespace {

constexpr int TERMINAL_IN = 0;
constexpr int TERMINAL_OUT = 1;
constexpr int EXIT_OK = 0;
constexpr int EXIT_START_UP_FAILED = 1;
constexpr int REDRAW_MS = 1000;         // the clocks of the rows move once a second
constexpr int RESTART_AFTER_MS = 2000;  // a port's process that ended is started again
constexpr int END_REPORTS_WAIT_MS = 10000;  // for the ports' last outcomes as the station ends

enum class Phase { starting, waiting, upgrading, outcome, port_failed, ended };

struct Port {
    StationRow row;
    std::string device;
    pid_t pid = -1;
    int report_fd = -1;
    int key_fd = -1;
    std::string pending;     // a report line not yet whole
    Phase phase = Phase::starting;
    int64_t began_ms = 0;    // the radio's upgrade began
    bool asks = false;       // the row's question waits for its key
    int64_t restart_at = 0;  // 0: not to be restarted
};

// The station: its ports in row order, and the session's totals.
class Station {
public:
    explicit Station(const StationSettings &settings);
    void start_ports();
    // The station's loop; returns when it is to end.
    void run_until_ended(Screen &screen, TerminalKeyboard &keyboard);
    // Asks every port's process to end (an upgrade stops between two frames
    // and logs its line) and waits for them all.
    void end_ports();
    // What the station prints once the terminal is restored.
    std::vector<std::string> end_report() const { return station_end_report(totals, part_way); }

private:
    void start_port(size_t index);
    void apply_report(Port &port, const StationReport &r);
    void read_reports(Port &port);
    void reap(Port &port, bool ending);
    void note_outcome(const Port &port, const Outcome &outcome);
    void note_cut_short(const Port &port);
    void update_clocks();
    void draw(Screen &shown, const std::string &message);
    int upgrading_count() const;

    std::vector<Port> ports;
    StationTotals totals;
    PartWayRadios part_way;  // this session's, until each is finished on any port
    const bool accept_default;
    const bool inspect;  // the ports inspect their radios and write nothing to them
    const LinkSettings link_settings;  // each port's link starts from these
    const std::string trace_setting;   // where each port's process writes its trace
};

Station::Station(const StationSettings &settings)
    : accept_default(settings.accept_default), inspect(settings.inspect), link_settings(settings.link_settings),
      trace_setting(settings.trace_setting)
{
    for (const std::string &device : settings.devices) {
        Port port;
        port.device = device;
        port.row.port = device;
        port.row.line = "starting";
        ports.push_back(port);
    }
}

void Station::start_ports()
{
    for (size_t i = 0; i < ports.size(); ++i) start_port(i);
}

// The port's process: from fork to _exit it never returns here.
void Station::start_port(size_t index)
{
    Port &port = ports[index];
    int reports[2];
    int keys[2];
    if (!make_pipe_ends(reports)) return;
    if (!make_pipe_ends(keys)) {
        close_descriptor(reports[0]);
        close_descriptor(reports[1]);
        return;
    }
    std::fflush(stdout);
    // In a process group of its own: the terminal's Ctrl-C and Ctrl-Z are the
    // station's, not the port's.
    const pid_t pid = start_child_process();
    if (pid == 0) {
        for (Port &other : ports) {
            close_descriptor(other.report_fd);
            close_descriptor(other.key_fd);
        }
        close_descriptor(reports[0]);
        close_descriptor(keys[1]);
        read_nothing_from_terminal();
        StationPortSetup setup;
        setup.device = port.device;
        setup.report_fd = reports[1];
        setup.key_fd = keys[0];
        setup.accept_default = accept_default;
        setup.inspect = inspect;
        setup.link_settings = link_settings;
        if (!trace_setting.empty()) setup.trace_path = station_trace_path(trace_setting, port.device);
        end_child_process(serve_station_port(setup));
    }
    close_descriptor(reports[1]);
    close_descriptor(keys[0]);
    if (pid < 0) {
        close_descriptor(reports[0]);
        close_descriptor(keys[1]);
        port.row.line = "cannot start the port's process; tried again shortly";
        port.restart_at = monotonic_ms() + RESTART_AFTER_MS;
        return;
    }
    port.pid = pid;
    port.report_fd = reports[0];
    port.key_fd = keys[1];
    make_descriptor_not_wait(port.report_fd);
    port.pending.clear();
    port.restart_at = 0;
}

StationRow blank_row(const std::string &device)
{
    StationRow row;
    row.port = device;
    return row;
}

Outcome outcome_of_report(const StationReport &r)
{
    AttemptFacts facts;
    facts.result = r.logged_result;
    facts.state_reached = r.state_reached;
    return outcome_of(facts);
}

// The row's words for an outcome, from its kind: a communications error is a
// failure, not a refusal. A radio that stays part-way says so whatever ended
// the attempt; the list below the rows says where to finish it.
std::string outcome_line(const Outcome &outcome, const std::string &words)
{
    const std::string code = std::to_string(outcome.code);
    if (outcome.part_way())
        return "PART-WAY at step " + std::to_string(outcome.step()) + " of 6, " + code + ": " + words;
    switch (outcome.kind) {
    case OutcomeKind::upgraded:
        return "UPGRADED: disconnect it and connect the next radio";
    case OutcomeKind::upgraded_default:
        return "UPGRADED with the default codeplug (" + code + "): re-personalise it";
    case OutcomeKind::already_upgraded:
        return "ALREADY UPGRADED (" + code + "): nothing changed; disconnect it";
    case OutcomeKind::declined:
        return "NOT UPGRADED " + code + ": " + words;
    case OutcomeKind::stopped:
        return "STOPPED " + code + ": " + words;
    case OutcomeKind::refused:
        return "REFUSED " + code + ": " + words;
    case OutcomeKind::part_way:
    case OutcomeKind::failed:
        break;
    }
    return "FAILED " + code + ": " + words;
}

// A radio already upgraded is neither refused nor upgraded by this session.
// Part-way radios are counted from their list: a radio, not an attempt.
void count_outcome(StationTotals &totals, const Outcome &outcome)
{
    if (outcome.kind == OutcomeKind::upgraded || outcome.kind == OutcomeKind::upgraded_default) ++totals.upgraded;
    else if (outcome.kind == OutcomeKind::already_upgraded) ++totals.already;
    else if (outcome.part_way()) return;
    else if (outcome.kind == OutcomeKind::failed || outcome.kind == OutcomeKind::part_way) ++totals.failed;
    else ++totals.refused;
}

void Station::note_outcome(const Port &port, const Outcome &outcome)
{
    if (outcome.radio_upgraded()) part_way.finished(port.row.serial);
    else if (outcome.part_way()) part_way.left_part_way(port.row.serial, outcome.step(), port.device, time_of_day_now());
    totals.part_way = static_cast<int>(part_way.radios().size());
}

// The port's process ended in the middle of an upgrade: where the radio
// stopped is not known here.
void Station::note_cut_short(const Port &port)
{
    part_way.left_part_way(port.row.serial, 0, port.device, time_of_day_now());
    totals.part_way = static_cast<int>(part_way.radios().size());
}

void Station::apply_report(Port &port, const StationReport &r)
{
    StationRow &row = port.row;
    switch (r.kind) {
    case StationReportKind::waiting:
        port.phase = Phase::waiting;
        row = blank_row(port.device);
        row.line = "waiting for a radio in bootstrap mode";
        break;
    case StationReportKind::port_failed:
        port.phase = Phase::port_failed;
        row = blank_row(port.device);
        row.line = "port: " + r.words + "; tried again every second";
        break;
    case StationReportKind::started:
        port.phase = Phase::upgrading;
        port.began_ms = monotonic_ms();
        row = blank_row(port.device);
        row.elapsed = 0;
        row.line = "leave the radio connected";
        ++totals.upgrading;
        break;
    case StationReportKind::radio:
        row.serial = r.serial;
        row.model = r.model;
        break;
    case StationReportKind::step:
        row.step = upgrade_step_words(static_cast<UpgradeStep>(r.step));
        row.percent = r.percent;
        row.remaining = r.seconds_left;
        break;
    case StationReportKind::resumed:
        row.line = std::string("goes on after ") + upgrade_state_words(r.state) + "; leave the radio connected";
        break;
    case StationReportKind::key:
        port.asks = true;
        row.step.clear();
        row.percent = -1;
        row.remaining = -1;
        row.line = "press " + std::to_string(&port - &ports[0] + 1) + ": " + r.words;
        break;
    case StationReportKind::outcome:
        if (port.phase == Phase::upgrading) {
            --totals.upgrading;
            row.elapsed = (monotonic_ms() - port.began_ms) / 1000;
        }
        port.phase = Phase::outcome;
        port.asks = false;
        row.step.clear();
        row.percent = -1;
        row.remaining = -1;
        row.line = outcome_line(outcome_of_report(r), r.words);
        count_outcome(totals, outcome_of_report(r));
        note_outcome(port, outcome_of_report(r));
        break;
    case StationReportKind::inspected:
        if (port.phase == Phase::upgrading) --totals.upgrading;
        port.phase = Phase::outcome;
        port.asks = false;
        row.step.clear();
        row.percent = -1;
        row.remaining = -1;
        row.line = "INSPECTED: " + r.words;
        break;
    case StationReportKind::gone:
        break;  // "waiting" follows
    }
}

void Station::read_reports(Port &port)
{
    char chunk[1024];
    for (;;) {
        const long n = read_descriptor(port.report_fd, chunk, sizeof chunk);
        if (n > 0) {
            port.pending.append(chunk, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        close_descriptor(port.report_fd);  // the port's process has ended
        break;
    }
    size_t end;
    while ((end = port.pending.find('\n')) != std::string::npos) {
        StationReport r;
        if (parse_station_report(port.pending.substr(0, end), r)) apply_report(port, r);
        port.pending.erase(0, end + 1);
    }
}

// A port's process that ended: the row says how, and it is started again
// unless the station is ending.
void Station::reap(Port &port, bool ending)
{
    const int status = port.pid > 0 ? wait_for_child_process(port.pid) : 0;
    port.pid = -1;
    close_descriptor(port.key_fd);
    const bool was_upgrading = port.phase == Phase::upgrading;
    if (was_upgrading) {
        --totals.upgrading;
        note_cut_short(port);
    }
    if (ending) {
        port.phase = Phase::ended;
        return;
    }
    port.phase = Phase::ended;
    port.asks = false;
    char how[64];
    if (WIFSIGNALED(status))
        std::snprintf(how, sizeof how, "ended by signal %d", WTERMSIG(status));
    else
        std::snprintf(how, sizeof how, "ended with status %d", WEXITSTATUS(status));
    port.row.step.clear();
    port.row.percent = -1;
    port.row.remaining = -1;
    port.row.line = std::string("the port's process ") + how +
                    (was_upgrading ? "; the radio's upgrade goes on from where it stopped, on any port" : "") +
                    "; started again";
    port.restart_at = monotonic_ms() + RESTART_AFTER_MS;
}

void Station::update_clocks()
{
    const int64_t now = monotonic_ms();
    totals.waiting = 0;
    for (Port &port : ports) {
        if (port.phase == Phase::upgrading) port.row.elapsed = (now - port.began_ms) / 1000;
        if (port.phase == Phase::waiting) ++totals.waiting;
    }
}

// Draws the table into a fresh model and copies only the cells that changed
// to the screen on the terminal, so that nothing flickers.
void Station::draw(Screen &shown, const std::string &message)
{
    update_clocks();
    std::vector<StationRow> rows;
    for (const Port &port : ports) rows.push_back(port.row);
    Screen fresh;
    draw_station_table(fresh, rows, totals, message, part_way.radios());
    for (int row = 1; row <= SCREEN_ROWS; ++row)
        for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
            if (shown.cell(column, row) == fresh.cell(column, row)) continue;
            if (row == SCREEN_ROWS && column == SCREEN_COLUMNS) continue;  // the last cell would scroll
            shown.gotoxy(column, row);
            shown.putch(fresh.cell(column, row));
        }
    shown.set_cursor(CursorShape::Hidden);
}

int Station::upgrading_count() const
{
    int n = 0;
    for (const Port &port : ports) n += port.phase == Phase::upgrading ? 1 : 0;
    return n;
}

// Each upgrade under way stops between two frames and reports its outcome
// before its process ends: those reports are read, so that the end report
// counts every radio.
void Station::end_ports()
{
    for (Port &port : ports)
        if (port.pid > 0) ask_child_process_to_end(port.pid);
    const int64_t give_up = monotonic_ms() + END_REPORTS_WAIT_MS;
    for (;;) {
        std::vector<WatchedDescriptor> fds;
        for (const Port &port : ports)
            if (port.report_fd >= 0) {
                fds.emplace_back();
                fds.back().fd = port.report_fd;
            }
        const int64_t left = give_up - monotonic_ms();
        if (fds.empty() || left <= 0) break;
        if (wait_until_readable(fds.data(), fds.size(), static_cast<int>(left)) <= 0) break;
        for (Port &port : ports)
            if (port.report_fd >= 0) read_reports(port);
    }
    for (Port &port : ports) {
        close_descriptor(port.report_fd);
        reap(port, true);
    }
}

enum class Asking { nothing, end_anyway };

void Station::run_until_ended(Screen &screen, TerminalKeyboard &keyboard)
{
    Asking asking = Asking::nothing;
    std::string message;
    for (;;) {
        const int64_t now = monotonic_ms();
        for (size_t i = 0; i < ports.size(); ++i)
            if (ports[i].pid < 0 && ports[i].restart_at != 0 && now >= ports[i].restart_at) start_port(i);
        if (asking == Asking::end_anyway && upgrading_count() == 0) return;
        draw(screen, asking == Asking::end_anyway
                         ? std::to_string(upgrading_count()) +
                               " radio(s) in the middle of an upgrade: end anyway (each goes on later "
                               "on any port)? [Y/N]"
                         : message);

        std::vector<WatchedDescriptor> fds(2 + ports.size());
        fds[0].fd = TERMINAL_IN;
        fds[1].fd = operator_stop_fd();
        for (size_t i = 0; i < ports.size(); ++i) fds[i + 2].fd = ports[i].report_fd;
        const int ready = wait_until_readable(fds.data(), fds.size(), REDRAW_MS);
        if (operator_stop_requested()) return;
        if (ready <= 0) continue;
        for (size_t i = 0; i < ports.size(); ++i) {
            if (fds[i + 2].fd < 0 || !(fds[i + 2].readable || fds[i + 2].ended)) continue;
            read_reports(ports[i]);
            if (ports[i].report_fd < 0) reap(ports[i], false);
        }
        if (!fds[0].readable || !keyboard.key_pending()) continue;
        const int key = std::toupper(keyboard.read_key());
        message.clear();
        if (asking == Asking::end_anyway) {
            if (key == 'Y') return;
            asking = Asking::nothing;
        } else if (key == KEY_ESC) {
            if (upgrading_count() == 0) return;
            asking = Asking::end_anyway;
        } else if (key >= '1' && key < '1' + static_cast<int>(ports.size())) {
            Port &port = ports[static_cast<size_t>(key - '1')];
            if (port.asks && port.key_fd >= 0) {
                // The row's key answers as Enter did on the single-radio
                // screen: the backup of the other radio is kept, this radio
                // is not upgraded over it.
                const unsigned char answer = key_of_answer(Answer::decline);
                if (write_descriptor(port.key_fd, &answer, 1) == 1) port.asks = false;
                port.row.line = "leave the radio connected";
            } else {
                message = "row " + std::string(1, static_cast<char>(key)) + " asks nothing now";
            }
        }
    }
}

// Both may leave the terminal only restored: the ports' processes go on with
// their radios, and end between radios as their key pipes close.
void nothing_to_remove_now() {}

}  // namespace

std::string station_devices_problem(const std::vector<std::string> &devices)
{
    if (devices.empty()) return "--station needs at least one port";
    if (devices.size() > static_cast<size_t>(STATION_MAX_PORTS))
        return "--station takes at most " + std::to_string(STATION_MAX_PORTS) + " ports";
    for (size_t i = 0; i < devices.size(); ++i)
        for (size_t j = i + 1; j < devices.size(); ++j)
            if (devices[i] == devices[j]) return "port " + devices[i] + " is named twice";
    return "";
}

int run_station(const StationSettings &settings)
{
    Station station(settings);
    // The header once, before the ports append their lines side by side.
    append_durably(SERVICE_LOG_FILE, service_log_header(), "");

    int result = 0;
    {
        TerminalKeyboard keyboard(TERMINAL_IN);
        install_terminal_signal_handlers(nothing_to_remove_now, StopSignals::noted);
        watch_window_changes();
        watch_operator_stop();
        if (!wait_for_large_enough_window(TERMINAL_OUT, keyboard)) return EXIT_START_UP_FAILED;

        TerminalDisplays displays(TERMINAL_OUT, keyboard);
        Screen &screen = displays.screen();

        display_start_up();
        // No port is open yet: a link of the station's settings, with no
        // protocol, holds the check and what it found.
        RadioLink checking(settings.link_settings);
        result = checking.images().check_image_file();
        if (result != 0) {
            display_failure(result, failure_facts(checking));
        } else {
            screen.clear();
            station.start_ports();
            station.run_until_ended(screen, keyboard);
            station.end_ports();
        }
        set_display_for_exit();
    }
    if (result != 0) return EXIT_START_UP_FAILED;
    // On the restored terminal, where it stays: every radio of the session accounted for.
    for (const std::string &line : station.end_report()) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return EXIT_OK;
}
