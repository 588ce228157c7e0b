/*
 * Carries one radio through the upgrade as a chain of states, so that an interrupted upgrade can
 * be taken up again. get_radios_upgrade_state comes first and takes the starting state from a
 * record in the radio's EEPROM; run_upgrade_states then loops, doing the work of the current state
 * and storing the next through set_upgrade_state. Identification must have filled the other fields
 * of radio_data by then. The IRB checksum is made wrong before the first state is stored and put
 * right before the last, which marks a radio as unfinished even without a record.
 */
#include "upgrade/state_machine.h"

#include <cstring>

#include "codeplug/block_access.h"
#include "codeplug/int_ee.h"
#include "codeplug/memory_copies.h"
#include "command/radio_link.h"
#include "core/progress.h"
#include "core/result_codes.h"
#include "core/upgrade_marks.h"
#include "radio/memory_ops.h"
#include "screens/displays.h"
#include "upgrade/attempt_record.h"
#include "upgrade/codeplug_backup.h"
#include "upgrade/identification.h"
#include "upgrade/radio_data.h"
#include "upgrade/radio_tables.h"

namespace {

constexpr unsigned char NO_SERIAL = 0xFF;

bool accept_default_codeplug = false;

// Compares with the copy in internal_ee, which must therefore hold this radio's data before the
// record is judged.
bool record_is_this_radios(const unsigned char *record)
{
    return std::memcmp(record, &internal_ee[SERIAL_NUMBER_ADDRESS], SERIAL_NUMBER_LENGTH) == 0;
}

s_blk_state_t irb_state()
{
    s_blk_state_t state{};
    state.address = IRB_ADDRESS;
    get_int_small_block_state(&state);
    return state;
}

int store_state(RadioLink &link, unsigned char state)
{
    switch (state) {
    case STATE_IRB_SPOILED: {
        // The state byte first: the record becomes valid only with the serial
        // number, the last of the writes.
        const unsigned char byte = state;
        int result = write_eeprom(link, UPGRADE_STATE_ADDRESS, 1, &byte);
        if (result == RESULT_OK)
            result = write_eeprom(link, UPGRADE_RECORD_ADDRESS, SERIAL_NUMBER_LENGTH, &internal_ee[SERIAL_NUMBER_ADDRESS]);
        return result;
    }
    // Only the state byte changes here; the serial number written with STATE_IRB_SPOILED still
    // makes the record valid.
    case STATE_FLASH_ERASED:
    case STATE_APPLICATION_IN:
    case STATE_INTERNAL_CONVERTED: {
        const unsigned char byte = state;
        return write_eeprom(link, UPGRADE_STATE_ADDRESS, 1, &byte);
    }
    // Overwriting the serial number makes the record invalid, so a later start sees STATE_IDLE.
    // The wrong IRB checksum then leads decide_from_idle back to the finish.
    case STATE_CODEPLUGS_CONVERTED: {
        unsigned char cleared[SERIAL_NUMBER_LENGTH];
        std::memset(cleared, NO_SERIAL, sizeof cleared);
        return write_eeprom(link, UPGRADE_RECORD_ADDRESS, SERIAL_NUMBER_LENGTH, cleared);
    }
    case STATE_FINISHED:
        return RESULT_OK;
    default:
        return RESULT_INCONSISTENT_STATE;
    }
}

// State 0: start an upgrade, finish one whose codeplugs are done, or refuse.
int decide_from_idle(RadioLink &link)
{
    // Tested before the IRB checksum: a cut between spoiling the checksum and storing the record
    // leaves the earlier application in FLASH, and such a radio must start over, not be finished.
    if (radio_data.appln_found == 1) {
        if (radio_data.int_ee_fault == 1) return RESULT_INTERNAL_EE_CHECKSUM;
        const int result = corrupt_irb_csum();
        return result != RESULT_OK ? result : set_upgrade_state(link, STATE_IRB_SPOILED);
    }
    if (check_for_corrupted_irb_csum() == 1) {
        // Cut short after the codeplugs were done: only the finish is left.
        progress_resumed(STATE_CODEPLUGS_CONVERTED);
        return set_upgrade_state(link, STATE_CODEPLUGS_CONVERTED);
    }
    return check_for_latest_appln_sw(link) == 1 ? RESULT_ALREADY_UPGRADED : RESULT_INVALID_APPLICATION;
}

int convert_external_codeplug_state(RadioLink &link, bool resumed)
{
    CodeplugPhase phase;
    phase.resumed = resumed;
    phase.accept_default = accept_default_codeplug;
    const int result = upgrade_external_ee(link, phase);
    // This one failure counts as success for the state chain.
    if (result == RESULT_CODEPLUG_NOT_CONVERTIBLE) {
        // The default codeplug is in the radio: the operator is told that the
        // personalisation is lost, and the upgrade goes on.
        display_corrupted_external_cp();
        display_upgrading_radio();
        return set_upgrade_state(link, STATE_CODEPLUGS_CONVERTED);
    }
    return result != RESULT_OK ? result : set_upgrade_state(link, STATE_CODEPLUGS_CONVERTED);
}

// The part number of the application download_application programs.
const char *latest_part_number()
{
    const MODEL_GROUP *group = model_group_of(radio_data.model_type);
    return group != nullptr ? sw_version_table[group->latest_row].part_number : "";
}

// What the work of a state is, for the service log.
const char *state_step(unsigned char state)
{
    switch (state) {
    case STATE_IDLE: return "starting the upgrade";
    case STATE_IRB_SPOILED: return "erasing FLASH";
    case STATE_FLASH_ERASED: return "programming FLASH";
    case STATE_APPLICATION_IN: return "converting the internal EEPROM";
    case STATE_INTERNAL_CONVERTED: return "converting the codeplug";
    case STATE_CODEPLUGS_CONVERTED: return "restoring the IRB checksum";
    default: return "in an unknown state";
    }
}

// resumed: the attempt began in this state.
int run_state(RadioLink &link, unsigned char state, bool resumed)
{
    int result;
    // In each working state the next state is stored only after the work has succeeded, so a cut
    // in between repeats that work instead of skipping it.
    switch (state) {
    case STATE_IDLE:
        return decide_from_idle(link);
    case STATE_IRB_SPOILED:
        result = erase_flash_rom(link);
        return result != RESULT_OK ? result : set_upgrade_state(link, STATE_FLASH_ERASED);
    case STATE_FLASH_ERASED:
        result = download_application(link);
        if (result == RESULT_OK) note_programmed_part_number(latest_part_number());
        return result != RESULT_OK ? result : set_upgrade_state(link, STATE_APPLICATION_IN);
    case STATE_APPLICATION_IN:
        result = upgrade_internal_ee(radio_data.model_type);
        return result != RESULT_OK ? result : set_upgrade_state(link, STATE_INTERNAL_CONVERTED);
    case STATE_INTERNAL_CONVERTED:
        return convert_external_codeplug_state(link, resumed);
    case STATE_CODEPLUGS_CONVERTED:
        result = correct_irb_csum();
        return result != RESULT_OK ? result : set_upgrade_state(link, STATE_FINISHED);
    default:
        return RESULT_INCONSISTENT_STATE;
    }
}

}  // namespace

int get_radios_upgrade_state(RadioLink &link)
{
    unsigned char record[UPGRADE_RECORD_SIZE];
    const int result = read_eeprom(link, UPGRADE_RECORD_ADDRESS, UPGRADE_RECORD_SIZE, record);
    if (result != RESULT_OK) return result;
    if (!record_is_this_radios(record)) {
        radio_data.upgrade_state = STATE_IDLE;
        return RESULT_OK;
    }
    const unsigned char state = record[UPGRADE_RECORD_SIZE - 1];
    // These are the only states store_state writes as a byte, so any other value beside a matching
    // serial number is an inconsistent record.
    if (state < STATE_IRB_SPOILED || state > STATE_INTERNAL_CONVERTED) return RESULT_INCONSISTENT_STATE;
    radio_data.upgrade_state = state;
    display_upgrade_state(state);
    progress_resumed(state);
    return RESULT_OK;
}

int set_upgrade_state(RadioLink &link, unsigned char state)
{
    display_upgrade_state(state);
    const int result = store_state(link, state);
    // The state in memory advances even when storing fails; the returned result is what ends the
    // loop.
    radio_data.upgrade_state = state;
    return result;
}

int corrupt_irb_csum()
{
    const s_blk_state_t irb = irb_state();
    // The complement is taken of the computed checksum, not of the stored byte, so spoiling twice
    // does not restore it: a computed 0x5A is stored as 0xA5 both times.
    return update_int_ee_byte(irb.checksum_address, static_cast<unsigned char>(~irb.checksum), 0xFF);
}

int correct_irb_csum()
{
    const s_blk_state_t irb = irb_state();
    return update_int_ee_byte(irb.checksum_address, irb.checksum, 0xFF);
}

int check_for_corrupted_irb_csum()
{
    return irb_state().checksum_ok ? 0 : 1;
}

int download_application(RadioLink &link)
{
    const MODEL_GROUP *group = model_group_of(radio_data.model_type);
    if (group == nullptr) return RESULT_INCONSISTENT_STATE;
    return program_memory_from_file(link, group->application_image, MEMORY_FLASH);
}

void set_accept_default_codeplug(bool accept)
{
    accept_default_codeplug = accept;
}

bool codeplug_files_ahead()
{
    const unsigned char state = radio_data.upgrade_state;
    if (state >= STATE_IRB_SPOILED && state <= STATE_INTERNAL_CONVERTED) return true;
    // The same conditions under which decide_from_idle starts an upgrade; an idle radio that is
    // refused or only needs finishing has no codeplug work ahead.
    return state == STATE_IDLE && radio_data.appln_found == 1 && radio_data.int_ee_fault == 0;
}

int run_upgrade_states(RadioLink &link)
{
    int result = RESULT_OK;
    const unsigned char first = radio_data.upgrade_state;
    while (radio_data.upgrade_state != STATE_FINISHED && result == RESULT_OK) {
        const unsigned char state = radio_data.upgrade_state;
        note_attempt_step(state_step(state));
        progress_upgrade_step(upgrade_step_of_state(state));
        mark_step(state, state_step(state));
        // True only in the first pass. An attempt that begins in STATE_APPLICATION_IN therefore
        // reaches the codeplug conversion with false, and one that begins in
        // STATE_INTERNAL_CONVERTED with true.
        result = run_state(link, state, state == first);
        // The backup of the old codeplug goes only once the radio no longer
        // needs it: after storing state 5, or when the upgrade finishes with
        // one still on disk (a cut right after state 5 was stored). A backup
        // that cannot be removed does not stop the radio being finished.
        if (result == RESULT_OK && (radio_data.upgrade_state == STATE_CODEPLUGS_CONVERTED ||
                                    radio_data.upgrade_state == STATE_FINISHED))
            remove_backup_of_this_radio();
    }
    return result;
}
