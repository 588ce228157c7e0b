/*
 * Forwards each progress report to the one connected set of callbacks; a callback left null is
 * skipped, so partly filled sinks work.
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
