// The radio being upgraded: what the identification found and where its
// upgrade stands. Refilled for every radio.
#ifndef UPGRADE_RADIO_DATA_H
#define UPGRADE_RADIO_DATA_H

#include <cstdint>

struct RADIO_DATA {
    uint8_t upgrade_state;  // 0 to 6
    int16_t model_type;     // row of model_data, 0 to 57
    uint8_t appln_found;    // 1: FLASH holds an application the upgrade starts from
    uint8_t int_ee_fault;   // 1: a block of the internal EEPROM failed its checksum
};
extern RADIO_DATA radio_data;

#endif
