// The PC's interrupt controller as the protocols use it: the mask register is
// saved, set so that only the serial ports' interrupts stay enabled, and restored
// around every command; a set-priority command goes out whenever a protocol opens.
//
// A POSIX process has no such controller: this object holds the register and
// records what was asked, so that tests can see the mask saved, set and restored.
// Nothing else runs while the program waits for the radio in any case, since it
// has one thread and the timed reads poll the port.
#ifndef PLATFORM_INTERRUPT_CONTROLLER_H
#define PLATFORM_INTERRUPT_CONTROLLER_H

#include <cstdint>
#include <vector>

constexpr uint8_t PIC_SERIAL_ONLY_MASK = 0xE7;  // IRQ 3 and 4 enabled, all else masked
constexpr uint8_t PIC_MASK_AT_START = 0xB8;     // timer, keyboard, cascade, COM2, COM1 enabled
constexpr int PIC_PRIORITY_COM1 = 4;
constexpr int PIC_PRIORITY_COM2 = 3;

class InterruptController {
public:
    uint8_t read_mask() const { return mask_; }
    void write_mask(uint8_t mask) { mask_ = mask; mask_writes_.push_back(mask); }
    // The set-priority command 0xC0 + level (level lowest priority).
    void change_priority(int level) { priority_commands_.push_back(0xC0 + level); }

    const std::vector<uint8_t> &mask_writes() const { return mask_writes_; }
    const std::vector<int> &priority_commands() const { return priority_commands_; }
    void forget_history() { mask_writes_.clear(); priority_commands_.clear(); }

private:
    uint8_t mask_ = PIC_MASK_AT_START;
    std::vector<uint8_t> mask_writes_;
    std::vector<int> priority_commands_;
};

extern InterruptController interrupt_controller;

#endif
