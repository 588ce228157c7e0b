// Single-call operations on the radio's memories. Each builds one command string,
// hands it to process_command and returns its result; read data are left in the
// current protocol object's response_buffer from offset 0.
//
// Addresses: internal EEPROM 0x0000-0x01FF (memory field 03), external EEPROM
// 0x0200-0x81FF (memory field 02), FLASH 20-bit addresses (memory field 05).
#ifndef RADIO_MEMORY_OPS_H
#define RADIO_MEMORY_OPS_H

constexpr unsigned EEPROM_TOP_ADDRESS = 0x81FF;
constexpr unsigned INTERNAL_EE_TOP_ADDRESS = 0x01FF;
constexpr unsigned MAX_EEPROM_WRITE = 504;  // data bytes one write command can carry

int program_memory_from_file(const char *name, char memory_digit);
int erase_flash_rom();
int read_flash_rom(long address, unsigned int length);
int read_eeprom(unsigned int address, unsigned int length);
int write_eeprom(unsigned int address, unsigned int n, const unsigned char *data);

#endif
