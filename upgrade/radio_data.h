// The radio being upgraded: what the identification found and where its
// upgrade stands. Held by the radio's session (upgrade/upgrade_session.h).
#ifndef UPGRADE_RADIO_DATA_H
#define UPGRADE_RADIO_DATA_H

#include <cstdint>

struct RADIO_DATA {
    uint8_t upgrade_state = 0;  // 0 to 6
    int16_t model_type = 0;     // row of model_data, 0 to 57
    uint8_t appln_found = 0;    // 1: FLASH holds an application the upgrade starts from
    uint8_t int_ee_fault = 0;   // 1: a block of the internal EEPROM failed its checksum
};

#endif
