// mptupg's watcher of an attempt on its terminal: the upgrading screen, its
// state bar, the line of an interrupted upgrade continued, the step and its
// percentage on row 21, the spinner, and the technician's answers to the
// warnings. The screens must be attached (terminal/terminal_displays.h).
#ifndef TERMINAL_TERMINAL_OBSERVER_H
#define TERMINAL_TERMINAL_OBSERVER_H

#include "terminal/upgrade_progress.h"

class TerminalObserver : public ProgressObserver {
public:
    // default_speed: the upgrading screen's wait line keeps its own text;
    // otherwise it says what the plan gives at the link's speed.
    TerminalObserver(RadioLink &link, const UpgradeWork &work, bool default_speed);

    void attempt_begun() override;
    void resumed(int state) override;
    void state_stored(int state) override;
    Answer ask(const Question &question) override;
    void show_progress(UpgradeStep step, int percent, long seconds_left) override;
    void show_busy() override;
};

#endif
