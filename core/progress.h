// Progress of long operations, reported by the layers that do the work and shown
// by whoever is connected: the operator screens in mptupg, nothing (or a plain
// progress line) elsewhere. Unconnected, every report is a no-op.
//
// - busy period and tick: the busy indicator turns once every `period` ticks; a
//   download ticks once per byte or frame, a long wait once per 2000 polls.
// - fraction: `done` of `total` units of a job whose size is known (the check
//   of the packed image file).
// What an upgrade attempt does step by step is told to its observer
// (upgrade/attempt_observer.h), not here.
#ifndef CORE_PROGRESS_H
#define CORE_PROGRESS_H

#include <cstdint>

struct ProgressSink {
    void (*busy_period)(uint8_t period) = nullptr;
    void (*busy_tick)() = nullptr;
    void (*fraction)(int64_t done, int64_t total) = nullptr;
};

// Replaces the connected sink; a default-constructed sink disconnects.
void progress_connect(const ProgressSink &sink);

void progress_busy_period(uint8_t period);
void progress_busy_tick();
void progress_fraction(int64_t done, int64_t total);

#endif
