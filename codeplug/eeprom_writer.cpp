/*
 * Holds one program-wide writer: setting another replaces it for later writes, and while it is
 * empty writes return 0.
 */
#include "codeplug/eeprom_writer.h"

namespace {
EepromWriter connected_writer = nullptr;
}

void set_eeprom_writer(EepromWriter writer)
{
    connected_writer = std::move(writer);
}

int write_to_radio_eeprom(unsigned int address, unsigned int n, const unsigned char *data)
{
    return connected_writer ? connected_writer(address, n, data) : 0;
}
