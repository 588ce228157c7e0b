// Where the write-through accessors of the internal EEPROM send each change:
// the writer that the radio's memory copies name (MemoryCopies::writer). The
// upgrade names write_eeprom on its radio link, so every change reaches the
// radio at once; an offline converter names a recorder. With none, writes
// succeed and go nowhere.
#ifndef CODEPLUG_EEPROM_WRITER_H
#define CODEPLUG_EEPROM_WRITER_H

#include <functional>

// n bytes at a radio address; 0 on success, else the result code that ends the
// conversion.
using EepromWriter = std::function<int(unsigned int address, unsigned int n, const unsigned char *data)>;

#endif
