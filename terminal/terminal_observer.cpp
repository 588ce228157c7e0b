/*
 * Shows an attempt on the terminal's screens. The overrides for attempt and state events call
 * ProgressObserver first, which keeps the stored state that the service log's line is made with;
 * an override that left the call out would leave that state stale.
 */
#include "terminal/terminal_observer.h"

#include "screens/displays.h"
#include "upgrade/upgrade_steps.h"

TerminalObserver::TerminalObserver(RadioLink &link, const UpgradeWork &work, bool default_speed)
    : ProgressObserver(link, work)
{
    // 0 keeps the wait line's own text. A computed time is at least 1, so the two cannot be
    // confused.
    set_expected_upgrade_seconds(default_speed ? 0 : expected_upgrade_seconds(link, work));
}

void TerminalObserver::attempt_begun()
{
    ProgressObserver::attempt_begun();
    // A new attempt: nothing of the last one stays on its screen.
    display_resumed_upgrade(0);
    display_upgrading_radio();
}

void TerminalObserver::resumed(int state)
{
    ProgressObserver::resumed(state);
    display_upgrade_state(static_cast<uint8_t>(state));
    display_resumed_upgrade(state);
}

void TerminalObserver::state_stored(int state)
{
    ProgressObserver::state_stored(state);
    display_upgrade_state(static_cast<uint8_t>(state));
}

Answer TerminalObserver::ask(const Question &question)
{
    switch (question.kind) {
    case QuestionKind::other_radios_backup:
        // Only an answer of 0 from the dialogue lets the upgrade go on.
        if (display_ext_cp_file_found(question.serial.c_str()) != 0) return Answer::decline;
        // The dialogue covered the upgrading screen: this radio's upgrade goes
        // on under it again.
        display_upgrading_radio();
        return Answer::go_on;
    case QuestionKind::default_codeplug_notice:
        display_corrupted_external_cp();
        return Answer::go_on;
    }
    // A kind without a case above is declined.
    return Answer::decline;
}

void TerminalObserver::show_progress(UpgradeStep step, int percent, long seconds_left)
{
    display_upgrade_progress(upgrade_step_words(step), percent, step == UpgradeStep::none ? -1 : seconds_left);
}

void TerminalObserver::show_busy() { display_busy(); }
