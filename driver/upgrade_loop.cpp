#include "driver/upgrade_loop.h"

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "command/radio_link.h"
#include "core/result_codes.h"
#include "failure/failure_facts.h"
#include "servicelog/service_log.h"
#include "servicelog/service_log_at_once.h"
#include "platform/keyboard.h"
#include "platform/operator_stop.h"
#include "platform/serial_port.h"
#include "radio/read_back.h"
#include "screens/displays.h"
#include "upgrade/attempt_observer.h"
#include "upgrade/attempt_outcome.h"
#include "upgrade/state_machine.h"
#include "upgrade/upgrade.h"

namespace {
int service_log_error = 0;  // errno of the last line that could not be written
bool service_log_written = false;  // that line went in, not confirmed on disk
}

void upgrade_loop(RadioLink &link, UpgradeSession &session, AttemptObserver &observer)
{
    for (;;) {
        const int key = std::toupper(display_idle_screen());
        if (key == KEY_ESC) return;

        forget_verified_parts();  // the log line tells this attempt's read-backs
        upgrade_radio(link, session, observer);
        const AttemptRecord &record = session.record;
        const Outcome outcome = outcome_of(record);
        std::string note;
        bool written = false;
        if (const int error = append_to_service_log(record, link, &written)) {
            service_log_error = error;
            service_log_written = written;
            note = service_log_note(SERVICE_LOG_FILE, error, written);
        }
        // The line is in, or it cannot be: none waits for an end at once.
        forget_service_log_line_ready();
        // The operator's stop: logged, and no screen waits on the way out.
        if (operator_stop_requested()) return;
        switch (outcome.kind) {
        case OutcomeKind::upgraded_default:
            // The radio is finished and its line is in the log: the warning
            // that the default codeplug went in holds nothing up.
            observer.ask(Question{QuestionKind::default_codeplug_notice, ""});
            if (operator_stop_requested()) return;
            display_success(note);
            break;
        case OutcomeKind::upgraded:
            display_success(note);
            break;
        case OutcomeKind::declined:
            display_not_upgraded(record.state_at_start, note);
            break;
        default: {
            FailureFacts facts = failure_facts(link);
            facts.note = note;
            facts.link_device = link_device_path(link.settings);
            // Stored in the radio, not finished: the next attempt goes on.
            if (outcome.part_way()) facts.part_way_state = outcome.state;
            display_failure(record.result, facts);
        }
        }
    }
}

void tidy_up_before_exit(RadioLink &link)
{
    link.close_protocol();  // the protocol object's destructor closes the serial port
    set_display_for_exit();
}

void report_operator_stop(int signal_number, const AttemptRecord &record)
{
    const char *name = signal_number == SIGINT ? "SIGINT" : signal_number == SIGTERM ? "SIGTERM"
                     : signal_number == SIGHUP ? "SIGHUP" : "a signal";
    if (record.result != RESULT_STOPPED_BY_OPERATOR) {
        std::fprintf(stderr, "mptupg: stopped by %s\n", name);
        return;
    }
    std::fprintf(stderr, "mptupg: stopped by %s while %s, between two frames.\n", name,
                 record.step.empty() ? "starting" : record.step.c_str());
    if (record.state_reached >= 1 && record.state_reached <= 5)
        std::fprintf(stderr, "mptupg: the radio is part-way upgraded: run mptupg again in this directory.\n");
}

void report_service_log_failure()
{
    if (service_log_error != 0 && service_log_written)
        std::fprintf(stderr, "mptupg: the service log %s has the last attempt's line, but it could not be confirmed on disk: %s\n",
                     SERVICE_LOG_FILE, std::strerror(service_log_error));
    else if (service_log_error != 0)
        std::fprintf(stderr, "mptupg: could not append to the service log %s: %s\n", SERVICE_LOG_FILE,
                     std::strerror(service_log_error));
}
