// The model table, the software-version table and the model-type groups that
// tie them together. Pure data with no dependencies (the simulated radio links
// it too).
#ifndef UPGRADE_RADIO_TABLES_H
#define UPGRADE_RADIO_TABLES_H

#include <cstdint>

#include "codeplug/int_ee_rules.h"
#include "core/radio_identity.h"  // MODEL_NUMBER_LENGTH

constexpr int MODEL_ROWS = 58;
constexpr int SW_VERSION_ROWS = 108;
constexpr int PART_NUMBER_LENGTH = 14;  // 7 digits, a letter, 2 digits, "-O", 2 spaces
constexpr int MODEL_GROUPS = 8;
constexpr int HIGHEST_MODEL_TYPE = MODEL_ROWS - 1;

struct MODEL_ROW {
    const char *model_number;  // 12 characters
    int16_t type;              // equals the row's index
    IntEeRules internal_ee;    // what the conversion of its internal EEPROM does
};

struct SW_VERSION_ROW {
    uint32_t flash_address;    // where the application holds its part number
    const char *part_number;   // 14 characters; in FLASH followed by a zero byte
};

// A range of model types: the application the upgrade installs, the rows of
// the applications it starts from, and the row of that latest application.
struct MODEL_GROUP {
    int first_type;
    int last_type;
    const char *application_image;
    int first_earlier_row;
    int last_earlier_row;
    int latest_row;
};

extern const MODEL_ROW model_data[MODEL_ROWS];
extern const SW_VERSION_ROW sw_version_table[SW_VERSION_ROWS];
extern const MODEL_GROUP model_groups[MODEL_GROUPS];

// The group of a model type, or nullptr for a type above the table.
const MODEL_GROUP *model_group_of(int model_type);
// The internal EEPROM conversion of a model type; for a type outside the
// table, only the changes every model takes.
const IntEeRules &internal_ee_rules(int model_type);

#endif
