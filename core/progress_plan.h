// How long an upgrade takes on the line, step by step, from the bytes each
// step sends and receives at the line's speed. Pure arithmetic: nothing here
// knows the clock or the radio.
//
// The wire: 10 bits a character. The bootstrap download runs at the
// controller's 4114 bits/s and every byte is echoed before the next goes, so
// each byte crosses the line twice. On the service link every block is one
// request frame, the radio's acknowledgement and its reply, one after the
// other on the half-duplex line:
//   write or image block of n bytes: n + 8 out, 1 + 6 back
//   read of n bytes:                 7 out, 1 + n + 8 back
// and a turnaround of a few milliseconds per frame (the PC draining its
// transmitter, the radio taking the frame in), measured on the paced
// simulated radio.
#ifndef CORE_PROGRESS_PLAN_H
#define CORE_PROGRESS_PLAN_H

#include <cstdint>

// The steps of one upgrade as the technician sees them, in the order they run.
// An attempt that resumes begins further down; one that is refused ends early.
enum class UpgradeStep : uint8_t {
    none,                  // no upgrade running
    bootstrap,             // the bootstrap loader into the controller
    loader,                // the loader extension, at the link speed
    identifying,           // internal EEPROM, upgrade record, software in FLASH
    erasing_flash,
    programming_flash,
    converting_internal,   // the internal EEPROM
    saving_codeplug,       // read, backed up on disk, converted
    programming_codeplug,  // the new codeplug into the radio
    finishing,             // the checksum restored, the record closed
};
constexpr int UPGRADE_STEP_LAST = static_cast<int>(UpgradeStep::finishing);

// The step that the work of a stored upgrade state does: 1 erasing FLASH, 2
// programming FLASH, 3 the internal EEPROM, 4 the codeplug, 5 finishing; state
// 0 (the decision) belongs to identifying.
UpgradeStep upgrade_step_of_state(int state);

// The six steps the technician counts, one per stored state's work: 1 the
// checksum guard (state 0), 2 erasing FLASH, 3 programming FLASH, 4 the
// internal EEPROM, 5 the codeplug, 6 finishing (state 5). A radio stored at
// state s has the bar's first s cells filled and goes on with step s + 1:
// "step N of 6" on the screens, in the service log's summary and on a
// station's row all count this way.
constexpr int UPGRADE_STEP_COUNT = 6;
// The step (1..6) that the work of stored_state (0..5) is; 0 for any other.
int upgrade_step_number(int stored_state);

// The images whose sizes decide most of the time, in bytes.
struct UpgradeWork {
    long bootstrap_bytes = 0;    // the bootstrap loader
    long extension_bytes = 0;    // the loader extension
    long application_bytes = 0;  // the application programmed into FLASH
    // Every EEPROM write is read back; with --verify the application in FLASH too.
    bool flash_read_back = false;
};

// Seconds the step takes with the service link asked for link_speed bits/s
// (run at the speed the PC's UART makes of it).
double upgrade_step_seconds(UpgradeStep step, const UpgradeWork &work, long link_speed);
// Seconds of the steps after `step` to the end; from UpgradeStep::none, the
// whole upgrade.
double upgrade_seconds_after(UpgradeStep step, const UpgradeWork &work, long link_speed);

#endif
