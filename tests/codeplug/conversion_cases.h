// The internal EEPROM conversion's expected writes for radios made by the
// internal EEPROM builder, shared by the conversion's tests and mptconv's.
#ifndef TESTS_CODEPLUG_CONVERSION_CASES_H
#define TESTS_CODEPLUG_CONVERSION_CASES_H

#include <sstream>
#include <string>
#include <vector>

#include "sim/internal_ee_builder.h"
#include "tests/codeplug/radio_write.h"
#include "tests/support/hex_bytes.h"

namespace conversion_cases {

inline const Bytes M_8_TEMPLATE = {0x0D, 0x15, 0x03, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xCE};
constexpr unsigned FIRST_FREE = 0x02E;

inline uint8_t small_checksum(const Bytes &image, unsigned a)
{
    uint8_t sum = 0;
    for (unsigned k = 0; k <= image[a]; ++k) sum = static_cast<uint8_t>(sum + image[a + k]);
    return static_cast<uint8_t>(sum - 0x55);
}

inline void reseal(Bytes &image, unsigned a) { image[a + image[a] + 1] = small_checksum(image, a); }

inline Bytes hex_bytes(const std::string &hex)
{
    Bytes b;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) b.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return b;
}

// The expected writes, written as the radio receives them:
//   02D=36      one write at an address (hex), its bytes in hex
//   M+17=69     the same at an offset (hex) into a block of the layout
//   M_8=T       the 15 bytes of the M_8 template
//   M#          the block's checksum (its value taken from the radio afterwards)
//   ALLOC       a new M_8 at the first free address: M+08=b, b=T, 02E=b+15
inline std::vector<RadioWrite> expected_writes(const std::string &text, const InternalEeLayout &layout, const Bytes &after)
{
    std::vector<RadioWrite> writes;
    std::istringstream words(text);
    std::string word;
    const auto address_of = [&layout](const std::string &place) -> unsigned {
        const size_t plus = place.find('+');
        if (plus == std::string::npos)
            return layout.blocks.count(place) ? layout.at(place) : static_cast<unsigned>(std::stoul(place, nullptr, 16));
        return layout.at(place.substr(0, plus)) + static_cast<unsigned>(std::stoul(place.substr(plus + 1), nullptr, 16));
    };
    while (words >> word) {
        if (word == "ALLOC") {
            const unsigned b = layout.first_free;
            writes.push_back({layout.at("M") + 8u, {static_cast<uint8_t>(b >> 8), static_cast<uint8_t>(b)}});
            writes.push_back({b, M_8_TEMPLATE});
            writes.push_back({FIRST_FREE, {static_cast<uint8_t>((b + 15) >> 8), static_cast<uint8_t>(b + 15)}});
        } else if (word.back() == '#') {
            const unsigned a = layout.at(word.substr(0, word.size() - 1));
            const unsigned at = a + after[a] + 1;
            writes.push_back({at, {after[at]}});
        } else {
            const size_t eq = word.find('=');
            const std::string value = word.substr(eq + 1);
            writes.push_back({address_of(word.substr(0, eq)), value == "T" ? M_8_TEMPLATE : hex_bytes(value)});
        }
    }
    return writes;
}

inline const std::string IRB = "02D=36 037=06 ";
inline const std::string M_EVERY_TYPE = "M+17=69 M# ";
inline const std::string M_11_12 = "M+16=85 M+17=69 M+1C=8A M+1D=00 M# ";
inline const std::string M_14 = "M+16=85 M+0E=15 M+17=69 M+1C=AA M# ";
inline const std::string M_37 = "M+17=69 M+10=34 M+16=C5 M+16=D9 M+17=09 M+17=0A M+1C=0A M+1D=23 M+1E=28 M+22=B3 M# ";
inline const std::string G_11_12 = "G_2+04=08 G_2# G_4+03=8D G_4+04=08 G_4# G_6+04=0C G_6# ";
inline const std::string E_OTHERS = "E+05=D2 E+06=07 E+0B=20 E+0C=20 E#";
inline const std::string E_11_14 = "E+05=52 E+06=05 E+0B=20 E+0C=20 E#";

struct ConversionCase {
    const char *what;
    int type;
    SimM8 m_8;
    int entries;
    std::string writes;
};

// The builder's radios hold, in each list entry, H+7 = 0x80 + i, and H+6 the
// value that models 11 and 12 convert for i = 0, 2, 4, 6 only.
inline const ConversionCase CONVERSIONS[] = {
    {"type 0 gets a new M_8", 0, SimM8::Absent, 3, IRB + "ALLOC " + M_EVERY_TYPE + E_OTHERS},
    {"type 2 gets no M_8", 2, SimM8::Absent, 3, IRB + M_EVERY_TYPE + E_OTHERS},
    {"type 3 without M_8 gets one at the first free address", 3, SimM8::Absent, 3, IRB + "ALLOC " + M_EVERY_TYPE + E_OTHERS},
    {"type 5 keeps even a dirty M_8", 5, SimM8::Dirty, 3, IRB + M_EVERY_TYPE + E_OTHERS},
    {"type 8 with M_8 clean keeps it", 8, SimM8::Zeroed, 3, IRB + M_EVERY_TYPE + E_OTHERS},
    {"type 8 with M_8 dirty has it rewritten", 8, SimM8::Dirty, 3, IRB + "M_8=T " + M_EVERY_TYPE + E_OTHERS},
    {"type 8 without M_8", 8, SimM8::Absent, 3, IRB + "ALLOC " + M_EVERY_TYPE + E_OTHERS},
    {"type 11: new M_8, list entries, G blocks", 11, SimM8::Absent, 3,
     IRB + "ALLOC " + M_11_12 +
         "H(2)+06=2A H(2)+07=BF H(2)# H(1)+07=BF H(1)# H(0)+06=22 H(0)+07=BF H(0)# " + G_11_12 + E_11_14},
    {"type 12 with a dirty M_8: no H+7 change", 12, SimM8::Dirty, 3,
     IRB + M_11_12 + "H(2)+06=2A H(2)# H(0)+06=22 H(0)# " + G_11_12 + E_11_14},
    {"type 13: M_8 only", 13, SimM8::Absent, 3, IRB + "ALLOC " + M_EVERY_TYPE + E_OTHERS},
    {"type 13 keeps a dirty M_8", 13, SimM8::Dirty, 3, IRB + M_EVERY_TYPE + E_OTHERS},
    {"type 14 with a dirty M_8 rewritten, then H+7", 14, SimM8::Dirty, 3,
     IRB + "M_8=T " + M_14 + "H(2)+07=B8 H(2)# H(1)+07=B8 H(1)# H(0)+07=B8 H(0)# " + E_11_14},
    {"type 14 without list entries", 14, SimM8::Zeroed, 0, IRB + M_14 + E_11_14},
    {"type 26 gets a new M_8", 26, SimM8::Absent, 3, IRB + "ALLOC " + M_EVERY_TYPE + E_OTHERS},
    {"type 32 with a dirty M_8", 32, SimM8::Dirty, 1, IRB + "M_8=T " + M_EVERY_TYPE + E_OTHERS},
    {"type 37", 37, SimM8::Absent, 3, IRB + M_37 + E_OTHERS},
    {"type 42", 42, SimM8::Absent, 3, IRB + M_EVERY_TYPE + E_OTHERS},
    {"type 45", 45, SimM8::Zeroed, 3, IRB + M_37 + E_OTHERS},
    {"type 50", 50, SimM8::Absent, 3, IRB + M_EVERY_TYPE + E_OTHERS},
    {"type 57", 57, SimM8::Absent, 2, IRB + M_EVERY_TYPE + E_OTHERS},
};

}  // namespace conversion_cases

#endif
