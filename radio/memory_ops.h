// Single-call operations on the radio's memories, on a radio link. Each is one
// typed call of the link, with the ranges of the radio's memories checked
// first; read data land in the caller's buffer.
//
// Addresses: internal EEPROM 0x0000-0x01FF (memory field 03), external EEPROM
// 0x0200-0x81FF (memory field 02), FLASH 20-bit addresses (memory field 05).
// Only the start address chooses the EEPROM; a length may run past its end.
//
// Refusals (nothing is sent): write_eeprom tests its length first (22 above 504
// bytes), then write_eeprom and read_eeprom their start address (200 above
// 0x81FF); read_flash_rom refuses an address that the address field cannot
// hold (200). Every other code comes from the link, the image table or the
// protocol. After a failure the caller's buffer is untouched. A write or
// download that fails part-way leaves the blocks sent before it written in
// the radio.
//
// Where the read-back covers the memory (radio/read_back.h: both EEPROMs by
// default, FLASH too with --verify), write_eeprom and a programming read back
// the range they wrote and give RESULT_READ_BACK_DIFFERS when the radio holds
// something else.
#ifndef RADIO_MEMORY_OPS_H
#define RADIO_MEMORY_OPS_H

#include <cstdint>

class RadioLink;
enum class Memory : uint8_t;

constexpr unsigned EEPROM_TOP_ADDRESS = 0x81FF;
constexpr unsigned INTERNAL_EE_TOP_ADDRESS = 0x01FF;
constexpr unsigned MAX_EEPROM_WRITE = 504;  // data bytes one write command can carry

int program_memory_from_file(RadioLink &link, const char *name, Memory memory);
// The image of count bytes held by the caller, for addresses address on.
int program_memory_from_bytes(RadioLink &link, Memory memory, long address, const unsigned char *bytes, unsigned count);
int erase_flash_rom(RadioLink &link);
int read_flash_rom(RadioLink &link, long address, unsigned int length, unsigned char *into);
int read_eeprom(RadioLink &link, unsigned int address, unsigned int length, unsigned char *into);
int write_eeprom(RadioLink &link, unsigned int address, unsigned int n, const unsigned char *data);

#endif
