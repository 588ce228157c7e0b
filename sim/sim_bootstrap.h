// The controller's bootstrap mode: receiving the loader byte by byte.
//
// The controller waits for 0xFF, measures the PC's speed on it and locks onto
// that speed; the 0xFF is not echoed, and bytes before it are ignored. Locked
// at 4114 bits/s it answers the loader's first byte with 0xA2 instead of its
// echo; every other byte is echoed. With the no_lock fault it does not lock at
// 4114: it echoes the first byte and takes the loader from its third byte on at
// 3600 bits/s (the PC sends the first two back to back before it can know, and
// falls back to 3600 when the first answer is not 0xA2).
//
// A byte at a speed the controller is not listening at is received garbled
// (SIM_GARBLE_RECEIVED); the garbled byte is what goes into the loader and what
// is echoed.
//
// The missing_echo_at fault stands for a byte lost on its way to the controller:
// it is neither stored nor echoed, and a controller that has missed a byte of
// its loader never starts it; it waits for a new 0xFF.
//
// The download ends after known_length bytes when that is set (the byte that
// completes the count says so in its step), else when the line goes idle (the
// radio's timers, sim_radio_wire.cpp). The loader then reads the speed code at
// SIM_LOADER_SPEED_CODE_ADDRESS: bits 4-5 choose a prescaler (00 = 1, 01 = 3),
// bits 0-2 a power of two n, and the loader's line runs at 230400 / (prescaler
// x 2^n) bits/s. A loader too short to hold the code, or a code with other bits
// set, cannot run: the controller jumps into it all the same and hangs.
#ifndef SIM_SIM_BOOTSTRAP_H
#define SIM_SIM_BOOTSTRAP_H

#include <cstdint>
#include <vector>

struct SimFaults;

constexpr uint8_t SIM_BOOTSTRAP_SYNC = 0xFF;
constexpr uint8_t SIM_LOCKED_ANSWER = 0xA2;
constexpr long SIM_SLOW_START_SPEED = 4114;
constexpr long SIM_FALLBACK_SPEED = 3600;
constexpr uint8_t SIM_WRONG_ECHO_MASK = 0x01;  // wrong_echo_at flips the lowest bit
constexpr char SIM_LOADER_READY = 'P';

struct SimBootstrap {
    bool locked = false;
    long lock_speed = 0;        // the PC's speed at the 0xFF, bits/s
    bool fallen_back = false;   // no_lock: from the third byte on at 3600
    std::vector<uint8_t> image; // the loader as received
    bool byte_lost = false;     // a loader byte never arrived: the loader cannot run
    long known_length = 0;      // bytes the ROM takes; 0: an idle line ends the download
};

struct SimBootstrapStep {
    bool answer = false;       // something goes back to the PC
    uint8_t byte = 0;          // what goes back
    long expected_speed = 0;   // the speed the controller listens and answers at; 0: not checked
    bool garbled = false;      // the byte came at another speed
    bool complete = false;     // the known length is in: the download has ended
};

SimBootstrapStep sim_bootstrap_take(SimBootstrap &state, uint8_t byte, long pc_speed,
                                    const SimFaults &faults);

// bits/s of a speed code; 0 for a code the loader does not know.
long sim_loader_speed_from_code(uint8_t code);
// The speed the received loader will run at; 0 when it cannot start.
long sim_loader_speed(const SimBootstrap &state);

#endif
