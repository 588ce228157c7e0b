#include "sim/sim_wake_delay.h"

#include <algorithm>

void SimWakeDelay::note(int64_t due_ns, int64_t woke_ns)
{
    delays_[noted_ % KEPT] = std::max<int64_t>(0, woke_ns - due_ns);
    ++noted_;
}

int64_t SimWakeDelay::estimate(int64_t character_ns) const
{
    const size_t n = std::min(noted_, KEPT);
    if (n == 0) return 0;
    std::array<int64_t, KEPT> sorted = delays_;
    std::nth_element(sorted.begin(), sorted.begin() + n / 2, sorted.begin() + n);
    return std::min(sorted[n / 2], std::max<int64_t>(0, character_ns / 2));
}
