// The interrupt controller's mask register and a short history of what was
// written to it, for tests to read.
#include "platform/interrupt_controller.h"

namespace {

constexpr int PIC_SET_PRIORITY = 0xC0;  // OCW2: set priority, level in bits 0-2

template <typename T>
void remember(std::vector<T> &history, T entry)
{
    if (history.size() >= PIC_HISTORY_LENGTH) history.erase(history.begin());
    history.push_back(entry);
}

}  // namespace

void InterruptController::write_mask(uint8_t mask)
{
    mask_ = mask;
    remember(mask_writes_, mask);
}

void InterruptController::change_priority(int level) { remember(priority_commands_, PIC_SET_PRIORITY + level); }
