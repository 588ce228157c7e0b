// The PC's interrupt controller as the protocols use it: the mask register is
// saved, set so that only the serial ports' interrupts stay enabled, and restored
// around every command; a set-priority command goes out whenever a protocol opens.
//
// A POSIX process has no such controller: this object holds the register and
// records what was asked, so that tests can see the mask saved, set and restored.
// The radio link holds the one its protocol objects use (command/radio_link.h).
// Nothing else runs while the program waits for the radio in any case, since it
// has one thread and the timed reads poll the port.
//
// The history keeps only the latest PIC_HISTORY_LENGTH entries of each kind, so
// that a run over many radios does not grow; a test sees the recent commands.
#ifndef PLATFORM_INTERRUPT_CONTROLLER_H
#define PLATFORM_INTERRUPT_CONTROLLER_H

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint8_t PIC_SERIAL_ONLY_MASK = 0xE7;  // IRQ 3 and 4 enabled, all else masked
constexpr uint8_t PIC_MASK_AT_START = 0xB8;     // timer, keyboard, cascade, COM2, COM1 enabled
constexpr int PIC_PRIORITY_COM1 = 4;
constexpr int PIC_PRIORITY_COM2 = 3;
constexpr std::size_t PIC_HISTORY_LENGTH = 64;

class InterruptController {
public:
    uint8_t read_mask() const { return mask_; }
    void write_mask(uint8_t mask);
    // The set-priority command 0xC0 + level (level lowest priority).
    void change_priority(int level);

    const std::vector<uint8_t> &mask_writes() const { return mask_writes_; }
    const std::vector<int> &priority_commands() const { return priority_commands_; }
    void forget_history() { mask_writes_.clear(); priority_commands_.clear(); }

private:
    uint8_t mask_ = PIC_MASK_AT_START;
    std::vector<uint8_t> mask_writes_;
    std::vector<int> priority_commands_;
};

#endif
