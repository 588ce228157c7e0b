// S-record text as the tests and the fuzz targets write it.
#ifndef TESTS_SUPPORT_SRECORD_TEXT_H
#define TESTS_SUPPORT_SRECORD_TEXT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// One S-record line: type '1' (16-bit address) or '2' (24-bit address).
inline std::string srec_data(char type, uint32_t address, const std::vector<uint8_t> &data)
{
    const int address_bytes = type == '1' ? 2 : 3;
    const int count = address_bytes + static_cast<int>(data.size()) + 1;
    std::string line = "S";
    line += type;
    char pair[3];
    unsigned sum = static_cast<unsigned>(count);
    std::snprintf(pair, sizeof pair, "%02X", count);
    line += pair;
    for (int i = address_bytes - 1; i >= 0; --i) {
        const unsigned b = (address >> (8 * i)) & 0xFF;
        sum += b;
        std::snprintf(pair, sizeof pair, "%02X", b);
        line += pair;
    }
    for (uint8_t b : data) {
        sum += b;
        std::snprintf(pair, sizeof pair, "%02X", b);
        line += pair;
    }
    std::snprintf(pair, sizeof pair, "%02X", 0xFF - (sum & 0xFF));
    line += pair;
    return line;
}

#endif
