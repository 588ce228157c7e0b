// Progress of long operations, reported by the layers that do the work and shown
// by whoever is connected: the operator screens in mptupg, nothing (or a plain
// progress line) elsewhere. Unconnected, every report is a no-op.
//
// - busy period and tick: the busy indicator turns once every `period` ticks; a
//   download ticks once per byte or frame, a long wait once per 2000 polls.
// - fraction: `done` of `total` units of a job whose size is known (the check
//   of the packed image file).
// - upgrade step: the upgrade of a radio has begun a new step (bootstrap,
//   loader, ... finishing; core/progress_plan.h).
// - resumed: the radio's upgrade record shows an interrupted upgrade, stored
//   at `state` (1..5); the attempt goes on with the step after it.
#ifndef CORE_PROGRESS_H
#define CORE_PROGRESS_H

#include <cstdint>

#include "core/progress_plan.h"

struct ProgressSink {
    void (*busy_period)(uint8_t period) = nullptr;
    void (*busy_tick)() = nullptr;
    void (*fraction)(int64_t done, int64_t total) = nullptr;
    void (*upgrade_step)(UpgradeStep step) = nullptr;
    void (*resumed)(int state) = nullptr;
};

// Replaces the connected sink; a default-constructed sink disconnects.
void progress_connect(const ProgressSink &sink);

void progress_busy_period(uint8_t period);
void progress_busy_tick();
void progress_fraction(int64_t done, int64_t total);
void progress_upgrade_step(UpgradeStep step);
void progress_resumed(int state);

#endif
