#include "terminal/upgrade_progress.h"

#include <algorithm>
#include <chrono>

#include "command/protocol.h"
#include "core/progress.h"
#include "images/fileinfo.h"
#include "platform/serial_port.h"
#include "screens/displays.h"
#include "screens/progress_display.h"
#include "upgrade/radio_tables.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto REDRAW_PERIOD = std::chrono::milliseconds(250);
constexpr double MOST_BEFORE_DONE = 0.99;   // a step by the clock shows at most 99 %
constexpr double RATE_TRUSTED_FROM = 0.05;  // blocks counted: their rate is used from 5 % on

struct Tracker {
    const RadioLink *link = nullptr;
    UpgradeWork work;
    long link_speed = 0;
    UpgradeStep step = UpgradeStep::none;
    Clock::time_point step_began;
    Clock::time_point drawn;
    long ticks_in_step = 0;   // the bootstrap: one per byte sent
    double fraction = 0.0;    // of the step, never going back
};
Tracker tracker;
UpgradeProgressListener listener = nullptr;

long image_bytes(const char *name)
{
    const IMAGE_STRUCT *row = is_filename_an_image_struct(name);
    return row == nullptr ? 0 : long{row->end_address} - row->start_address + 1;
}

// The fraction of the step that its own count tells: bytes of the bootstrap,
// blocks of an image programmed on the service link; false when the step has
// no count of its own.
bool counted_fraction(double &fraction)
{
    if (tracker.step == UpgradeStep::bootstrap) {
        if (tracker.work.bootstrap_bytes <= 0) return false;
        fraction = static_cast<double>(tracker.ticks_in_step) / static_cast<double>(tracker.work.bootstrap_bytes);
        return true;
    }
    if (tracker.step != UpgradeStep::loader && tracker.step != UpgradeStep::programming_flash) return false;
    const PROTOCOL_BASE *protocol = tracker.link != nullptr ? tracker.link->protocol() : nullptr;
    if (protocol == nullptr || protocol->protocol_type != PROTOCOL_TYPE_QDLP ||
        protocol->command_type != COMMAND_PROGRAM || protocol->total_blocks <= 0)
        return false;
    const PROTOCOL_BASE &p = *protocol;
    fraction = static_cast<double>(p.total_blocks - p.remaining_blocks) / static_cast<double>(p.total_blocks);
    return true;
}

void redraw(Clock::time_point now)
{
    tracker.drawn = now;
    const double seconds = std::chrono::duration<double>(now - tracker.step_began).count();
    double fraction = 0.0;
    const bool counted = counted_fraction(fraction);
    if (!counted) {
        const double expected = upgrade_step_seconds(tracker.step, tracker.work, tracker.link_speed);
        fraction = expected > 0 ? std::min(seconds / expected, MOST_BEFORE_DONE) : MOST_BEFORE_DONE;
    }
    // A count that starts again (the state stored after an image) keeps what
    // was shown.
    fraction = std::max(std::min(fraction, 1.0), tracker.fraction);
    tracker.fraction = fraction;
    const ProgressEstimate e =
        estimate_progress(tracker.step, fraction, counted, seconds, tracker.work, tracker.link_speed);
    display_upgrade_progress(upgrade_step_words(tracker.step), e.percent, e.seconds_left);
    if (listener != nullptr) listener(tracker.step, e.percent, e.seconds_left);
}

void redraw_when_due()
{
    if (tracker.step == UpgradeStep::none) return;
    const Clock::time_point now = Clock::now();
    if (now - tracker.drawn >= REDRAW_PERIOD) redraw(now);
}

void on_busy_tick()
{
    display_busy();
    ++tracker.ticks_in_step;
    redraw_when_due();
}

void on_step(UpgradeStep step)
{
    // A new attempt: nothing of the last one stays on its screen.
    if (step == UpgradeStep::none || step == UpgradeStep::bootstrap) display_resumed_upgrade(0);
    tracker.step = step;
    tracker.step_began = Clock::now();
    tracker.ticks_in_step = 0;
    tracker.fraction = 0.0;
    if (step == UpgradeStep::none)
        display_upgrade_progress("", 0, -1);
    else
        redraw(tracker.step_began);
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

void connect_upgrade_progress(const RadioLink &link, const UpgradeWork &work, bool default_speed)
{
    tracker = Tracker{};
    tracker.link = &link;
    tracker.work = work;
    const long link_speed = link.settings.link_speed.bits_per_second;
    tracker.link_speed = link_speed;
    const double whole = upgrade_seconds_after(UpgradeStep::none, work, link_speed);
    set_expected_upgrade_seconds(default_speed ? 0 : std::max(1L, static_cast<long>(whole + 0.5)));
    ProgressSink sink;
    sink.busy_period = config_busy_display;
    sink.busy_tick = on_busy_tick;
    sink.fraction = show_start_up_fraction;
    sink.upgrade_step = on_step;
    sink.resumed = display_resumed_upgrade;
    progress_connect(sink);
    set_port_wait_heartbeat(redraw_when_due);
}

void set_upgrade_progress_listener(UpgradeProgressListener to_tell) { listener = to_tell; }

void disconnect_upgrade_progress()
{
    set_port_wait_heartbeat(nullptr);
    progress_connect(ProgressSink{});
    tracker = Tracker{};
}
