// The PC's copies of one radio's personalisation memories, refilled for every
// radio. internal_ee is indexed by radio address (0x000-0x1FF); the three
// external copies by radio address - 0x200 (codeplug 0x0200-0x21FF).
#ifndef CODEPLUG_MEMORY_COPIES_H
#define CODEPLUG_MEMORY_COPIES_H

#include "codeplug/eeprom_writer.h"

constexpr unsigned INTERNAL_EE_SIZE = 512;
constexpr unsigned EXT_EE_SIZE = 8192;
constexpr unsigned EXT_EE_BASE = 0x200;              // radio address of byte 0 of an external copy
constexpr unsigned EXT_EE_END = EXT_EE_BASE + EXT_EE_SIZE;  // first address past the codeplug

struct MemoryCopies {
    unsigned char internal_ee[INTERNAL_EE_SIZE] = {};
    unsigned char orig_ext_ee[EXT_EE_SIZE] = {};  // the radio's old codeplug (or its backup)
    unsigned char def_ext_ee[EXT_EE_SIZE] = {};   // the default codeplug of the image file
    unsigned char new_ext_ee[EXT_EE_SIZE] = {};   // a codeplug rebuilt from the earliest layouts
    // Where each change of internal_ee goes at once (codeplug/eeprom_writer.h);
    // nullptr: nowhere.
    EepromWriter writer = nullptr;
};

#endif
