/*
 * Forwards each report to a single process-wide sink, copied in at connection; each callback is
 * tested for null on its own, so a sink may fill in just those it wants.
 */
#include "core/progress.h"

namespace {
ProgressSink connected;
}

void progress_connect(const ProgressSink &sink)
{
    connected = sink;
}

void progress_busy_period(uint8_t period)
{
    if (connected.busy_period) connected.busy_period(period);
}

void progress_busy_tick()
{
    if (connected.busy_tick) connected.busy_tick();
}

void progress_fraction(int64_t done, int64_t total)
{
    if (connected.fraction) connected.fraction(done, total);
}

void progress_upgrade_step(UpgradeStep step)
{
    if (connected.upgrade_step) connected.upgrade_step(step);
}

void progress_resumed(int state)
{
    if (connected.resumed) connected.resumed(state);
}
