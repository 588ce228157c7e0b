/*
 * Fills a ProgressSink with the screens' busy and bar functions and connects it; fractions are
 * scaled in whole steps, so 50 of 200 gives step 5.
 */
#include "screens/progress_display.h"

#include "core/progress.h"
#include "screens/displays.h"

namespace {

constexpr int64_t START_UP_BAR_STEPS = 20;  // the start-up bar's last step

}  // namespace

void show_start_up_fraction(int64_t done, int64_t total)
{
    // Nothing is drawn without a total, which would divide by zero.
    if (total <= 0) return;
    display_start_up_state(static_cast<uint8_t>((done * START_UP_BAR_STEPS) / total));
}

void connect_progress_to_screens()
{
    ProgressSink sink;
    sink.busy_period = config_busy_display;
    sink.busy_tick = display_busy;
    sink.fraction = show_start_up_fraction;
    progress_connect(sink);
}
