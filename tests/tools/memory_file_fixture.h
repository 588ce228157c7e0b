// A simulated radio's memory file as radiosim saves it (its own writer), from
// the internal EEPROM and codeplug a test states; the rest of the external
// EEPROM holds a pattern, FLASH is erased.
#ifndef TESTS_TOOLS_MEMORY_FILE_FIXTURE_H
#define TESTS_TOOLS_MEMORY_FILE_FIXTURE_H

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/sim_memory.h"

inline bool save_radio_memory_file(const std::string &path, const std::vector<uint8_t> &internal,
                                   const std::vector<uint8_t> &codeplug)
{
    std::vector<uint8_t> internal_ee(512, 0), external_ee(0x8000, 0x5A), flash(0x100000, SIM_FLASH_ERASED), ram;
    std::copy(internal.begin(), internal.begin() + std::min<size_t>(internal.size(), 512), internal_ee.begin());
    std::copy(codeplug.begin(), codeplug.begin() + std::min<size_t>(codeplug.size(), 0x8000), external_ee.begin());
    return sim_memory_save_file(SimMemory{internal_ee, external_ee, flash, ram}, path);
}

#endif
