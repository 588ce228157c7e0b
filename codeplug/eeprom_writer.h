// Where the write-through accessors of the internal EEPROM send each change.
// The upgrade connects write_eeprom on its radio link, so every change reaches
// the radio at once;
// an offline converter connects a recorder. Unconnected, writes succeed and go
// nowhere.
#ifndef CODEPLUG_EEPROM_WRITER_H
#define CODEPLUG_EEPROM_WRITER_H

#include <functional>

// n bytes at a radio address; 0 on success, else the result code that ends the
// conversion.
using EepromWriter = std::function<int(unsigned int address, unsigned int n, const unsigned char *data)>;

void set_eeprom_writer(EepromWriter writer);  // nullptr: writes go nowhere
int write_to_radio_eeprom(unsigned int address, unsigned int n, const unsigned char *data);

#endif
