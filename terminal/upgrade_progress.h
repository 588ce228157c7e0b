// The progress of an upgrade attempt for whoever shows it (mptupg's screens,
// a station's row): the step under way with its percentage and the time left
// of the whole upgrade, from the attempt's steps (its observer) and the
// link's reports of bytes and blocks sent.
//
// The percentage of a step that programs an image counts its blocks; the other
// steps go by the time they are expected to take at this link's speed
// (core/progress_plan.h), never past 99 % before the step is over.
#ifndef TERMINAL_UPGRADE_PROGRESS_H
#define TERMINAL_UPGRADE_PROGRESS_H

#include <chrono>
#include <string>

#include "command/link_report.h"
#include "command/radio_link.h"
#include "core/progress_plan.h"
#include "upgrade/attempt_observer.h"

// The work of an upgrade from the image list: the loader, its extension and
// the largest application (they differ by a few hundred bytes); flash_read_back:
// --verify reads the application back too.
UpgradeWork upgrade_work_from_images(bool flash_read_back = false);

// The observer of an attempt that follows its progress: the step begun, the
// busy ticks and blocks of the link below, and keeps the service log's line
// ready for an end at once (driver/service_log_at_once.h) at every note. What
// it shows is its subclass's: show_progress at every redraw, about four times
// a second (and at least once a second while the line is quiet).
//
// Connected to the link's progress reports (the busy spinner, and the link's
// own report of the blocks of a programming request) for as long as it
// lives; one at a time. The link must outlive it.
class ProgressObserver : public AttemptObserver, public LinkReport {
public:
    ProgressObserver(RadioLink &link, const UpgradeWork &work);
    ~ProgressObserver() override;
    ProgressObserver(const ProgressObserver &) = delete;
    ProgressObserver &operator=(const ProgressObserver &) = delete;

    void attempt_begun() override;
    void resumed(int state) override;
    void step_begun(UpgradeStep step, int state) override;
    void state_stored(int state) override;
    void record_noted(const AttemptRecord &record) override;
    void attempt_ended(const AttemptRecord &record) override;
    void blocks_sent(const BlocksSent &sent) override { sent_ = sent; }

    // What a redraw shows: the step, its percentage and the seconds left
    // (step none: the attempt is over, nothing to show).
    virtual void show_progress(UpgradeStep step, int percent, long seconds_left) = 0;
    // A busy tick of the link (the spinner's).
    virtual void show_busy() {}

    void on_busy_tick();
    void redraw_when_due();

private:
    using Clock = std::chrono::steady_clock;
    bool counted_fraction(double &fraction) const;
    void redraw(Clock::time_point now);
    RadioLink &link_;
    BlocksSent sent_;  // the link's last word of the command it runs
    UpgradeWork work_;
    long link_speed_ = 0;
    int stored_state_ = 0;  // where the radio's upgrade stands now
    UpgradeStep step_ = UpgradeStep::none;
    Clock::time_point step_began_;
    Clock::time_point drawn_;
    long ticks_in_step_ = 0;  // the bootstrap: one per byte sent
    double fraction_ = 0.0;   // of the step, never going back
};

// The whole upgrade's seconds at the link's speed, for the wait line.
long expected_upgrade_seconds(const RadioLink &link, const UpgradeWork &work);

// The step's percentage and the seconds left of the whole upgrade, from the
// fraction of the step done and the seconds since it began.
struct ProgressEstimate {
    int percent = 0;
    long seconds_left = 0;
};
// counted: the fraction comes from blocks sent, so its rate tells the time
// left of the step; otherwise the plan's time does.
ProgressEstimate estimate_progress(UpgradeStep step, double fraction, bool counted, double seconds_in_step,
                                   const UpgradeWork &work, long link_speed);

#endif
