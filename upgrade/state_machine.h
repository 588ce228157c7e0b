// The upgrade state machine. The state of an upgrade is kept in the radio, in
// the upgrade record at the top of its external EEPROM:
//   0x81F5..0x81FE  a copy of the radio's serial number while an upgrade is
//                   under way (ten 0xFF once the new codeplugs are in place)
//   0x81FF          the last stored state, 1 to 4
// The record counts only while its copy equals the serial number in the
// radio's internal EEPROM. The IRB checksum stays spoiled from before the
// FLASH erase until both codeplugs are converted. Each state's step runs from
// its beginning again when an attempt was cut short; a failing step leaves the
// state where it was.
//
//   state 0  decide: start (1), finish (5), or refuse (204, 205, 210)
//         1  IRB checksum spoiled  -> erase FLASH
//         2  FLASH erased          -> program the group's application
//         3  application in FLASH  -> convert the internal EEPROM
//         4  internal converted    -> convert the external codeplug
//         5  codeplugs converted   -> restore the IRB checksum
//         6  finished
#ifndef UPGRADE_STATE_MACHINE_H
#define UPGRADE_STATE_MACHINE_H

#include "codeplug/internal_ee_layout.h"  // IRB_ADDRESS
#include "upgrade/upgrade_session.h"

class RadioLink;

constexpr unsigned UPGRADE_RECORD_ADDRESS = 0x81F5;
constexpr unsigned UPGRADE_RECORD_SIZE = 11;
constexpr unsigned UPGRADE_STATE_ADDRESS = 0x81FF;

constexpr unsigned char STATE_IDLE = 0;
constexpr unsigned char STATE_IRB_SPOILED = 1;
constexpr unsigned char STATE_FLASH_ERASED = 2;
constexpr unsigned char STATE_APPLICATION_IN = 3;
constexpr unsigned char STATE_INTERNAL_CONVERTED = 4;
constexpr unsigned char STATE_CODEPLUGS_CONVERTED = 5;
constexpr unsigned char STATE_FINISHED = 6;

// Reads the upgrade record and sets the session's radio_data.upgrade_state; 202 for a valid
// record whose state byte is not 1 to 4.
int get_radios_upgrade_state(RadioLink &link, UpgradeSession &session);
// Stores a state (writes as the record's layout above; 5 clears the
// serial-number copy, 6 writes nothing); 202 for a state above 6. The state is
// set in the session's radio_data whatever the result; the observer is told
// once it is in the radio.
int set_upgrade_state(RadioLink &link, UpgradeSession &session, unsigned char state);

int corrupt_irb_csum(MemoryCopies &copies);
int correct_irb_csum(MemoryCopies &copies);
// 1 when the IRB's stored checksum is wrong, else 0; works on internal_ee.
int check_for_corrupted_irb_csum(const MemoryCopies &copies);

// Programs the model group's application into FLASH; 202 for an unknown type.
int download_application(RadioLink &link, const UpgradeSession &session);

// The loop over the states, from radio_data.upgrade_state until state 6 or a
// failure.
int run_upgrade_states(RadioLink &link, UpgradeSession &session);

// Whether the states ahead of this attempt lead through the codeplug phase
// and its files: a valid record in state 1 to 4, or state 0 about to start
// (an application to upgrade from and a sound internal EEPROM).
bool codeplug_files_ahead(const UpgradeSession &session);

// Whether FLASH holds the whole of the group's application (its last bytes
// that are not erased bytes, as the image file has them): what tells a radio
// to finish from one to take through the whole upgrade again. The read's result.
int read_application_end(RadioLink &link, const UpgradeSession &session, bool &holds);

#endif
