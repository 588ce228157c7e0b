// How late the radio's thread wakes. A radio's UART shifts a character in and
// answers the moment its stop bit ends; the simulated radio is a thread that
// learns of a byte only when the scheduler wakes it, and sends its answer only
// when its timed wait ends, some tens of microseconds after it was due (more
// on an idle machine, whose processors sleep deeply). Counted as wire time,
// that delay would be charged to the PC on every echo and every frame.
//
// The paced radio therefore measures the delay of its own timed waits and
// takes it off both ends: a byte from the PC is taken to have started that
// long before the thread saw it, and a timed wait for a byte the radio sends
// ends that much early, so that the byte reaches the line about when it is
// due. The estimate is the median of the last few waits, never more than half
// a character at the line speed: an answer is never much early, and a
// thread held up once does not shift the timing of the bytes after it.
#ifndef SIM_SIM_WAKE_DELAY_H
#define SIM_SIM_WAKE_DELAY_H

#include <array>
#include <cstddef>
#include <cstdint>

class SimWakeDelay {
public:
    // A timed wait that was to end at due_ns ended at woke_ns.
    void note(int64_t due_ns, int64_t woke_ns);
    // The thread's usual delay, at most half of character_ns; 0 before any
    // wait was noted.
    int64_t estimate(int64_t character_ns) const;

private:
    static constexpr size_t KEPT = 15;  // waits the median is taken over
    std::array<int64_t, KEPT> delays_{};
    size_t noted_ = 0;
};

#endif
