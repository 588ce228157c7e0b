// The layout that the new application software reads: the version byte that
// the upgrade leaves in the internal EEPROM's root block and in the external
// codeplug's header.
#ifndef CODEPLUG_LAYOUT_VERSION_H
#define CODEPLUG_LAYOUT_VERSION_H

#include <cstdint>

constexpr uint8_t NEW_LAYOUT_VERSION = 0x36;

#endif
