// One write to the radio's internal EEPROM: where, and the bytes.
#ifndef TESTS_CODEPLUG_RADIO_WRITE_H
#define TESTS_CODEPLUG_RADIO_WRITE_H

#include <cstdio>
#include <ostream>

#include "tests/support/hex_bytes.h"

struct RadioWrite {
    unsigned address;
    Bytes data;
    bool operator==(const RadioWrite &other) const { return address == other.address && data == other.data; }
};

inline std::ostream &operator<<(std::ostream &out, const RadioWrite &w)
{
    char address[8];
    std::snprintf(address, sizeof address, "%04X", w.address);
    return out << address << ":" << hex_of(w.data);
}

#endif
