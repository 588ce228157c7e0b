#include "radio/memory_ops.h"

#include "command/radio_link.h"
#include "core/result_codes.h"
#include "radio/read_back.h"

namespace {

// The memory field of an EEPROM address: internal up to 0x01FF, else external.
Memory eeprom_memory(unsigned int address)
{
    return address <= INTERNAL_EE_TOP_ADDRESS ? Memory::internal_ee : Memory::external_ee;
}

}  // namespace

int program_memory_from_file(RadioLink &link, const char *name, Memory memory)
{
    const int result = link.program_memory(memory, name);
    if (result != RESULT_OK) return result;
    return read_back_programmed(link, memory);
}

int program_memory_from_bytes(RadioLink &link, Memory memory, long address, const unsigned char *bytes, unsigned count)
{
    const int result = link.program_memory(memory, address, bytes, count);
    if (result != RESULT_OK) return result;
    return read_back_written(link, memory, address, bytes, count);
}

int erase_flash_rom(RadioLink &link) { return link.erase_flash(); }

int read_flash_rom(RadioLink &link, long address, unsigned int length, unsigned char *into)
{
    if (address < 0 || address > MAX_COMMAND_ADDRESS) return RESULT_BAD_EEPROM_ADDRESS;
    return link.read_memory(Memory::flash, address, length, into);
}

int read_eeprom(RadioLink &link, unsigned int address, unsigned int length, unsigned char *into)
{
    if (address > EEPROM_TOP_ADDRESS) return RESULT_BAD_EEPROM_ADDRESS;
    const Memory memory = eeprom_memory(address);
    return link.read_memory(memory, address, length, into);
}

int write_eeprom(RadioLink &link, unsigned int address, unsigned int n, const unsigned char *data)
{
    if (n > MAX_EEPROM_WRITE) return RESULT_BAD_LENGTH;
    if (address > EEPROM_TOP_ADDRESS) return RESULT_BAD_EEPROM_ADDRESS;
    const Memory memory = eeprom_memory(address);
    const int result = link.write_memory(memory, address, data, n);
    if (result != RESULT_OK) return result;
    return read_back_written(link, memory, address, data, n);
}
