// What the upgrade finds out about the connected radio before it changes
// anything: whether the blocks of its internal EEPROM are sound, its model
// type, the software in its FLASH, and whether a backup codeplug left on disk
// by an unfinished upgrade belongs to another radio. The results go to the
// session's radio_data (upgrade/radio_data.h); its internal_ee must hold the
// radio's internal EEPROM.
#ifndef UPGRADE_IDENTIFICATION_H
#define UPGRADE_IDENTIFICATION_H

#include "upgrade/upgrade_session.h"

class RadioLink;

// Tests every block of the internal EEPROM tree but the IRB, always to the
// end; int_ee_fault = 1 when any failed (a block that leads outside the 512
// bytes fails). Returns 0.
int check_internal_ee_ok(UpgradeSession &session);

// model_type = the first row of model_data whose model number is the radio's.
// Returns 0, or RESULT_UNKNOWN_MODEL.
int get_model_type(UpgradeSession &session);

// Reads the 15 bytes of FLASH where the row's application keeps its part
// number; appln_found = 1 when they are that part number and a zero byte (a
// mismatch is not an error; bytes of a part number's form go to the record).
// Returns the read's result (RESULT_INCONSISTENT_STATE
// for a row outside the table).
int check_sw_version_num(RadioLink &link, UpgradeSession &session, unsigned char row);

// appln_found = whether FLASH holds any earlier application of the model's
// group; every row of the group is read, also after a match. Returns 0, the
// first failing read's result, or RESULT_INCONSISTENT_STATE for a model type
// above 57.
int check_for_valid_application(RadioLink &link, UpgradeSession &session);
// The first row of sw_version_table that the last check_for_valid_application
// found in FLASH; -1 when none matched.
int found_application_row(const UpgradeSession &session);

// 1 when FLASH holds the latest application of the model's group; 0 otherwise,
// also when the read fails or the model type is above 57.
int check_for_latest_appln_sw(RadioLink &link, UpgradeSession &session);
// The same, with the read's result returned (RESULT_INCONSISTENT_STATE for a
// model type above 57): holds is true only when the read gave 0 and FLASH
// holds that part number, so that a failed read is never taken for a FLASH
// without the new application.
int read_latest_appln_sw(RadioLink &link, UpgradeSession &session, bool &holds);

// Loads the session's backup file of 8192 bytes into orig_ext_ee. When its radio identity
// (serial and model number) is not this radio's, the operator is warned that
// the other radio's personalisation will be lost and must confirm twice; a
// confirmed backup is archived (upgrade/codeplug_archive.h) before anything
// replaces it. This radio's backup found while radio_data.upgrade_state is
// below 4 cannot be this upgrade's (it is written in state 4): it is
// archived and removed, and the radio's codeplug is read in state 4.
// Returns 0 (also for a file that is missing or of another size: ignored),
// RESULT_OPERATOR_DECLINED, RESULT_FILE_OPEN_FAILED when a file of the
// right size cannot be read whole (orig_ext_ee would hold a mixture), or the
// archive's 206 or 209.
int check_for_ext_cp_image(UpgradeSession &session);

#endif
