/*
 * Turns an attempt's events into a percentage and the seconds left. step_begun resets the step's
 * counters; after that the link's busy ticks and the port's heartbeat drive redraw, which takes
 * the fraction from a count or from the clock and passes the estimate to the subclass's
 * show_progress. The callbacks are plain functions, so they find the observer through the one
 * pointer connected, which is why only one observer can live at a time.
 */
#include "terminal/upgrade_progress.h"

#include <algorithm>
#include <chrono>

#include "command/protocol.h"
#include "core/progress.h"
#include "servicelog/service_log_at_once.h"
#include "images/fileinfo.h"
#include "platform/serial_port.h"
#include "screens/displays.h"
#include "screens/progress_display.h"
#include "upgrade/radio_tables.h"
#include "upgrade/upgrade_steps.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto REDRAW_PERIOD = std::chrono::milliseconds(250);
constexpr double MOST_BEFORE_DONE = 0.99;   // a step by the clock shows at most 99 %
constexpr double RATE_TRUSTED_FROM = 0.05;  // blocks counted: their rate is used from 5 % on

// The observer the link's reports go to now.
ProgressObserver *connected = nullptr;

void on_busy_tick()
{
    if (connected != nullptr) connected->on_busy_tick();
}

void on_heartbeat()
{
    if (connected != nullptr) connected->redraw_when_due();
}

// The end address belongs to the image, hence the + 1: 0x100 to 0x1FF is 256 bytes. A name that is
// not in the image list counts as 0.
long image_bytes(const char *name)
{
    const IMAGE_STRUCT *row = is_filename_an_image_struct(name);
    return row == nullptr ? 0 : long{row->end_address} - row->start_address + 1;
}

}  // namespace

UpgradeWork upgrade_work_from_images(bool flash_read_back)
{
    UpgradeWork work;
    work.flash_read_back = flash_read_back;
    work.bootstrap_bytes = image_bytes("VOSK_BTS");
    work.extension_bytes = image_bytes("VOSK_EXT");
    for (const MODEL_GROUP &group : model_groups)
        work.application_bytes = std::max(work.application_bytes, image_bytes(group.application_image));
    return work;
}

// With a trusted count the step's own pace decides: 25 % after 30 s leaves 30 * 0.75 / 0.25 = 90
// s. Below 5 % the plan's time is scaled by what remains. By the clock, 10 s into a step planned
// for 40 leaves 30, and an overrun leaves 0, not less. The time of the later steps is then added.
ProgressEstimate estimate_progress(UpgradeStep step, double fraction, bool counted, double seconds_in_step,
                                   const UpgradeWork &work, long link_speed)
{
    fraction = std::max(0.0, std::min(fraction, 1.0));
    const double expected = upgrade_step_seconds(step, work, link_speed);
    double step_left = expected * (1.0 - fraction);
    if (counted && fraction >= RATE_TRUSTED_FROM) step_left = seconds_in_step * (1.0 - fraction) / fraction;
    if (!counted) step_left = std::max(expected - seconds_in_step, 0.0);
    const double left = step_left + upgrade_seconds_after(step, work, link_speed);
    ProgressEstimate e;
    e.percent = static_cast<int>(fraction * 100.0);
    e.seconds_left = static_cast<long>(left + 0.5);
    return e;
}

// The fraction of the step that its own count tells: bytes of the bootstrap,
// blocks of an image programmed on the service link; false when the step has
// no count of its own.
bool ProgressObserver::counted_fraction(double &fraction) const
{
    if (step_ == UpgradeStep::bootstrap) {
        if (work_.bootstrap_bytes <= 0) return false;
        fraction = static_cast<double>(ticks_in_step_) / static_cast<double>(work_.bootstrap_bytes);
        return true;
    }
    // Blocks count only in these two steps, and only for a programming request with a positive
    // total, which also keeps the division below from a zero.
    if (step_ != UpgradeStep::loader && step_ != UpgradeStep::programming_flash) return false;
    if (sent_.protocol_field != PROTOCOL_TYPE_QDLP || !sent_.programming || sent_.total <= 0) return false;
    fraction = static_cast<double>(sent_.done) / static_cast<double>(sent_.total);
    return true;
}

void ProgressObserver::redraw(Clock::time_point now)
{
    drawn_ = now;
    const double seconds = std::chrono::duration<double>(now - step_began_).count();
    double fraction = 0.0;
    const bool counted = counted_fraction(fraction);
    if (!counted) {
        const double expected = upgrade_step_seconds(step_, work_, link_speed_);
        // A step with no planned time goes straight to 99 %.
        fraction = expected > 0 ? std::min(seconds / expected, MOST_BEFORE_DONE) : MOST_BEFORE_DONE;
    }
    // A count that starts again (the state stored after an image) keeps what
    // was shown.
    fraction = std::max(std::min(fraction, 1.0), fraction_);
    fraction_ = fraction;
    const ProgressEstimate e = estimate_progress(step_, fraction, counted, seconds, work_, link_speed_);
    show_progress(step_, e.percent, e.seconds_left);
}

void ProgressObserver::redraw_when_due()
{
    // Ticks and heartbeats can come outside an attempt, when there is no step to draw.
    if (step_ == UpgradeStep::none) return;
    const Clock::time_point now = Clock::now();
    if (now - drawn_ >= REDRAW_PERIOD) redraw(now);
}

void ProgressObserver::on_busy_tick()
{
    show_busy();
    // Counted before the redraw, so that a bootstrap byte shows in the percentage it brings about.
    ++ticks_in_step_;
    redraw_when_due();
}

// The speed is copied here, so a later change to the link's settings does not reach the estimates.
ProgressObserver::ProgressObserver(RadioLink &link, const UpgradeWork &work)
    : link_(link), work_(work), link_speed_(link.settings.link_speed.bits_per_second)
{
    connected = this;
    link_.report_to(this);
    ProgressSink sink;
    sink.busy_period = config_busy_display;
    // The :: is needed: inside the class the plain name would find the member function.
    sink.busy_tick = ::on_busy_tick;
    sink.fraction = show_start_up_fraction;
    progress_connect(sink);
    set_port_wait_heartbeat(on_heartbeat);
}

// The callbacks are taken back before connected is cleared, in the reverse order of the
// constructor.
ProgressObserver::~ProgressObserver()
{
    set_port_wait_heartbeat(nullptr);
    progress_connect(ProgressSink{});
    link_.report_to(nullptr);
    connected = nullptr;
}

void ProgressObserver::attempt_begun() { stored_state_ = 0; }

void ProgressObserver::resumed(int state) { stored_state_ = state; }

void ProgressObserver::state_stored(int state) { stored_state_ = state; }

void ProgressObserver::step_begun(UpgradeStep step, int)
{
    step_ = step;
    step_began_ = Clock::now();
    sent_ = BlocksSent{};  // until the link tells of this step's blocks
    ticks_in_step_ = 0;
    fraction_ = 0.0;
    // Drawn at once with no time elapsed, so the new step replaces the old one without waiting for
    // a tick.
    redraw(step_began_);
}

void ProgressObserver::record_noted(const AttemptRecord &record) { ready_service_log_line(record, stored_state_); }

void ProgressObserver::attempt_ended(const AttemptRecord &)
{
    // Set before the last call, so that later ticks draw nothing over it; -1 stands for no time to
    // show.
    step_ = UpgradeStep::none;
    show_progress(UpgradeStep::none, 0, -1);
}

long expected_upgrade_seconds(const RadioLink &link, const UpgradeWork &work)
{
    const double whole = upgrade_seconds_after(UpgradeStep::none, work, link.settings.link_speed.bits_per_second);
    // Rounded to the nearest second and never below 1, even for a plan that comes to nothing.
    return std::max(1L, static_cast<long>(whole + 0.5));
}
