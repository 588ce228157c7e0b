// The simulated radio's memory file (radiosim --memory FILE), as mptconv reads
// it: the memories raw, one after another, with nothing around them.
//
//   offset 0        the internal EEPROM, 512 bytes (radio addresses 0x0000-0x01FF)
//   offset 0x200    the external EEPROM, 0x8000 bytes (radio addresses 0x0200-0x81FF),
//                   whose first 8192 bytes are the codeplug
//   offset 0x8200   FLASH, 0x100000 bytes
//
// So the file offset of an EEPROM byte is its radio address.
#ifndef TOOLS_MPTCONV_MEMORY_FILE_H
#define TOOLS_MPTCONV_MEMORY_FILE_H

#include <cstdint>

constexpr int64_t MEMORY_FILE_INTERNAL_EE_OFFSET = 0;
constexpr int64_t MEMORY_FILE_CODEPLUG_OFFSET = 0x200;
constexpr int64_t MEMORY_FILE_EXTERNAL_EE_SIZE = 0x8000;
constexpr int64_t MEMORY_FILE_FLASH_SIZE = 0x100000;
constexpr int64_t MEMORY_FILE_SIZE = 0x200 + MEMORY_FILE_EXTERNAL_EE_SIZE + MEMORY_FILE_FLASH_SIZE;

#endif
