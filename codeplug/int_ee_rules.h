// What the conversion of the internal EEPROM does for one model type. Every
// row of the model table carries its own, so that a new model type is one row
// there (upgrade/radio_tables.cpp).
#ifndef CODEPLUG_INT_EE_RULES_H
#define CODEPLUG_INT_EE_RULES_H

#include <cstdint>

// The families whose new software wants bytes of their own:
//   standard     only the changes every model takes
//   types_11_12  bytes of M, H+6 of the first list entries, H+7, G_2, G_4,
//                G_6, and the E bytes of the 11 to 14 family
//   type_14      bytes of M, H+7 of its own, and the E bytes of that family
//   types_37     bytes of M
enum class IntEeFamily : uint8_t { standard, types_11_12, type_14, types_37 };

struct IntEeRules {
    bool needs_m_8 = false;    // the new software needs block M_8 (allocated when missing)
    bool clears_m_8 = false;   // bytes 7 to 13 of a present M_8 must be 0
    IntEeFamily family = IntEeFamily::standard;
};

#endif
