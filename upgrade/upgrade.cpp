#include "upgrade/upgrade.h"

#include <cstring>

#include "codeplug/block_access.h"
#include "codeplug/eeprom_writer.h"
#include "codeplug/ext_layout.h"
#include "codeplug/memory_copies.h"
#include "command/defaults.h"
#include "command/proc_com.h"
#include "command/protocol.h"
#include "core/result_codes.h"
#include "radio/memory_ops.h"
#include "screens/displays.h"
#include "upgrade/attempt_record.h"
#include "upgrade/identification.h"
#include "upgrade/radio_data.h"
#include "upgrade/radio_tables.h"
#include "upgrade/state_machine.h"

namespace {
constexpr const char *OPEN_BOOTSTRAP = "010005";        // bootstrap download at 4114 bits/s
constexpr const char *OPEN_SERVICE_TEMPLATE = "01030X"; // X: the -B speed digit
constexpr int SPEED_DIGIT_POSITION = 5;
constexpr const char *START_EXTENSION = "03F119";
constexpr const char *LOADER_IMAGE = "VOSK_BTS";
constexpr char LOADER_MEMORY = '1';
constexpr const char *EXTENSION_IMAGE = "VOSK_EXT";
constexpr char EXTENSION_MEMORY = '0';
}

int bootstrap_radio()
{
    char open_service[8];
    std::strcpy(open_service, OPEN_SERVICE_TEMPLATE);
    open_service[SPEED_DIGIT_POSITION] = Defaults.speed_digit;

    int result = process_command(OPEN_BOOTSTRAP);
    if (result != RESULT_OK) return result;
    result = program_memory_from_file(LOADER_IMAGE, LOADER_MEMORY);
    if (result != RESULT_OK) return result;
    result = process_command(open_service);
    if (result != RESULT_OK) return result;
    result = program_memory_from_file(EXTENSION_IMAGE, EXTENSION_MEMORY);
    if (result != RESULT_OK) return result;
    return process_command(START_EXTENSION);
}

int read_internal_ee_to_ram()
{
    const int result = read_eeprom(0, INTERNAL_EE_SIZE);
    if (result != RESULT_OK) return result;
    std::memcpy(internal_ee, Protocol->response_buffer, INTERNAL_EE_SIZE);
    return RESULT_OK;
}

namespace {

// check_for_valid_application row by row, with the same reads, noting the
// part number of the first application found for the record.
int check_application_noting_part_number(AttemptRecord &record)
{
    radio_data.appln_found = 0;
    const MODEL_GROUP *group = model_group_of(radio_data.model_type);
    if (group == nullptr) return RESULT_INCONSISTENT_STATE;
    for (int row = group->first_earlier_row; row <= group->last_earlier_row; ++row) {
        const uint8_t found_before = radio_data.appln_found;
        const int result = check_sw_version_num(static_cast<unsigned char>(row));
        if (result != RESULT_OK) return result;
        if (found_before == 0 && radio_data.appln_found == 1)
            record.flash_part_number = sw_version_table[row].part_number;
    }
    return RESULT_OK;
}

// Whether this attempt ran state 4, the external codeplug's conversion: it
// reached state 5 from a stored state 1 to 4, or from state 0 by starting the
// upgrade (an application to upgrade from was found). From state 0 without one
// the radio only had its last step left.
bool converted_codeplug_in_this_attempt(const AttemptRecord &record)
{
    if (record.state_reached < STATE_CODEPLUGS_CONVERTED) return false;
    if (record.state_at_start == STATE_IDLE) return radio_data.appln_found == 1;
    return record.state_at_start >= STATE_IRB_SPOILED && record.state_at_start <= STATE_INTERNAL_CONVERTED;
}

// What the attempt did with the external codeplug, told after the fact. The
// default went in when the operator was told so; a codeplug of layout 0x32 or
// later is converted in place, so its version byte is at least that
// afterwards, while a rebuilt one leaves the old copy as it was.
CodeplugOutcome codeplug_outcome(const AttemptRecord &record, unsigned warnings_before)
{
    if (!converted_codeplug_in_this_attempt(record)) return CodeplugOutcome::not_reached;
    if (corrupted_external_cp_warnings() != warnings_before) return CodeplugOutcome::replaced;
    return get_orig_byte(HDR_VERSION) >= FIRST_IN_PLACE_VERSION ? CodeplugOutcome::converted
                                                                 : CodeplugOutcome::rebuilt;
}

int run_attempt(AttemptRecord &record)
{
    int result = bootstrap_radio();
    if (result == RESULT_OK) result = read_internal_ee_to_ram();
    if (result != RESULT_OK) return result;
    note_radio_identity(record);
    result = check_internal_ee_ok();
    if (result == RESULT_OK) result = get_radios_upgrade_state();
    if (result != RESULT_OK) return result;
    record.state_at_start = radio_data.upgrade_state;
    result = get_model_type();
    if (result != RESULT_OK) return result;
    record.model_type = radio_data.model_type;
    result = check_application_noting_part_number(record);
    if (result == RESULT_OK) result = check_for_ext_cp_image();  // 201: the operator declined
    if (result == RESULT_OK) result = run_upgrade_states();
    return result;
}

}  // namespace

int upgrade_radio()
{
    AttemptRecord &record = begin_attempt_record();
    const unsigned warnings_before = corrupted_external_cp_warnings();
    display_upgrading_radio();
    // Every change of the internal EEPROM reaches the radio at once.
    set_eeprom_writer(write_eeprom);
    const int result = run_attempt(record);
    set_eeprom_writer(nullptr);

    if (record.state_at_start >= 0) record.state_reached = radio_data.upgrade_state;
    // Refused as upgraded: FLASH holds the group's latest application.
    const MODEL_GROUP *group = record.model_type >= 0 ? model_group_of(record.model_type) : nullptr;
    if (result == RESULT_ALREADY_UPGRADED && group != nullptr)
        record.flash_part_number = sw_version_table[group->latest_row].part_number;
    record.codeplug = codeplug_outcome(record, warnings_before);
    end_attempt_record(result);
    return result;
}
