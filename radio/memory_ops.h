// Single-call operations on the radio's memories. Each builds one command string,
// hands it to process_command and returns its result; read data are left in the
// current protocol object's response_buffer from offset 0, until the next
// command string.
//
// Addresses: internal EEPROM 0x0000-0x01FF (memory field 03), external EEPROM
// 0x0200-0x81FF (memory field 02), FLASH 20-bit addresses (memory field 05).
// Only the start address chooses the EEPROM; a length may run past its end.
//
// Refusals (nothing is sent): write_eeprom tests its length first (22 above 504
// bytes), then write_eeprom and read_eeprom their start address (200 above
// 0x81FF); read_flash_rom refuses an address that six hex digits cannot hold
// (200). Every other code comes from the command layer, the image table or the
// protocol. After a failure response_buffer holds whatever was received last,
// or the command text: callers must not use it. A write or download that fails
// part-way leaves the blocks sent before it written in the radio.
//
// The programming and write commands are assembled in the current protocol
// object's response_buffer, which therefore loses the data of an earlier read:
// copy read data out first. (Data handed to write_eeprom from that buffer are
// taken out before the text is built.)
//
// With the read-back on (radio/read_back.h), write_eeprom and a programming of
// an EEPROM or FLASH read back the range they wrote and give
// RESULT_READ_BACK_DIFFERS when the radio holds something else; response_buffer
// then holds the data read back.
#ifndef RADIO_MEMORY_OPS_H
#define RADIO_MEMORY_OPS_H

#include <cstddef>

constexpr unsigned EEPROM_TOP_ADDRESS = 0x81FF;
constexpr unsigned INTERNAL_EE_TOP_ADDRESS = 0x01FF;
constexpr unsigned MAX_EEPROM_WRITE = 504;  // data bytes one write command can carry
constexpr long MAX_COMMAND_ADDRESS = 0xFFFFFF;  // six hex digits of the address field
constexpr size_t MEMORY_COMMAND_HEAD = 16;      // type, memory, reserved, address, length
constexpr size_t READ_COMMAND_ROOM = 32;        // a read command and its terminator, with room to spare

int program_memory_from_file(const char *name, char memory_digit);
int erase_flash_rom();
int read_flash_rom(long address, unsigned int length);
int read_eeprom(unsigned int address, unsigned int length);
int write_eeprom(unsigned int address, unsigned int n, const unsigned char *data);

// The command strings themselves, NUL-terminated in text. The ranges are those
// the operations have tested.
// room: at least 12 + strlen(name) + 1.
void format_program_command(char *text, size_t room, const char *name, char memory_digit);
// text: READ_COMMAND_ROOM bytes.
void format_read_flash_command(char *text, long address, unsigned int length);
void format_read_eeprom_command(char *text, unsigned int address, unsigned int length);
// text: MEMORY_COMMAND_HEAD + 2 n + 1 bytes, not overlapping data.
void format_write_eeprom_command(char *text, unsigned int address, unsigned int n, const unsigned char *data);

#endif
