/*
 * Carries the loader download forward one byte at a time and works out the speed the received
 * loader will run at. sim_bootstrap_take keeps its progress in the caller's SimBootstrap and
 * returns what to answer; the speed functions then read the code out of the image collected there.
 * Once locked, the state stays so here, and a further 0xFF counts as a loader byte.
 */
#include "sim/sim_bootstrap.h"

#include "sim/sim_line.h"
#include "sim/sim_radio.h"

namespace {

constexpr long SPEED_CODE_CLOCK = 230400;  // bits/s at divisor 1
constexpr uint8_t PRESCALER_BITS = 0x30;
constexpr uint8_t POWER_BITS = 0x07;
constexpr long PRESCALERS[] = {1, 3};
constexpr long FIRST_BYTES_BEFORE_FALLBACK = 2;

}  // namespace

SimBootstrapStep sim_bootstrap_take(SimBootstrap &state, uint8_t byte, long pc_speed,
                                    const SimFaults &faults)
{
    SimBootstrapStep step;
    if (!state.locked) {
        if (byte != SIM_BOOTSTRAP_SYNC) return step;
        state.locked = true;
        state.lock_speed = pc_speed;
        state.fallen_back = faults.no_lock && sim_speeds_match(pc_speed, SIM_SLOW_START_SPEED);
        state.image.clear();
        state.byte_lost = false;
        return step;
    }
    // A lost byte is not in the image but still counts: with five stored and byte 5 lost, the next
    // is number 6, so the fault cannot strike twice.
    const long index = static_cast<long>(state.image.size()) + (state.byte_lost ? 1 : 0);
    if (index == faults.missing_echo_at) {
        state.byte_lost = true;
        return step;
    }
    if (state.fallen_back)
        step.expected_speed = index < FIRST_BYTES_BEFORE_FALLBACK ? 0 : SIM_FALLBACK_SPEED;
    else
        step.expected_speed = state.lock_speed;

    uint8_t received = byte;
    if (step.expected_speed != 0 && !sim_speeds_match(pc_speed, step.expected_speed)) {
        step.garbled = true;
        received ^= SIM_GARBLE_RECEIVED;
    }
    state.image.push_back(received);

    step.byte = received;
    if (index == 0 && !state.fallen_back && sim_speeds_match(state.lock_speed, SIM_SLOW_START_SPEED))
        step.byte = SIM_LOCKED_ANSWER;
    // Only the answer is altered, the image keeps what was received; at byte 0 after a lock at
    // 4114 it turns 0xA2 into 0xA3.
    if (index == faults.wrong_echo_at) step.byte ^= SIM_WRONG_ECHO_MASK;
    step.answer = true;
    step.complete = !state.byte_lost && state.known_length > 0 &&
                    static_cast<long>(state.image.size()) == state.known_length;
    return step;
}

long sim_loader_speed_from_code(uint8_t code)
{
    if (code & ~(PRESCALER_BITS | POWER_BITS)) return 0;
    const unsigned prescaler_index = (code & PRESCALER_BITS) >> 4;
    if (prescaler_index >= sizeof PRESCALERS / sizeof PRESCALERS[0]) return 0;
    // Code 0x12 has prescaler index 1 and power 2: 230400 / (3 << 2) = 19200 bits/s.
    return SPEED_CODE_CLOCK / (PRESCALERS[prescaler_index] << (code & POWER_BITS));
}

long sim_loader_speed(const SimBootstrap &state)
{
    const std::vector<uint8_t> &image = state.image;
    if (state.byte_lost) return 0;
    if (image.size() <= static_cast<size_t>(SIM_LOADER_SPEED_CODE_ADDRESS)) return 0;
    return sim_loader_speed_from_code(image[SIM_LOADER_SPEED_CODE_ADDRESS]);
}
