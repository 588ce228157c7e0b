#include "upgrade/upgrade.h"

#include <cstring>

#include "codeplug/eeprom_writer.h"
#include "codeplug/memory_copies.h"
#include "command/defaults.h"
#include "command/proc_com.h"
#include "command/protocol.h"
#include "core/progress.h"
#include "core/result_codes.h"
#include "core/upgrade_marks.h"
#include "platform/operator_stop.h"
#include "radio/memory_ops.h"
#include "screens/displays.h"
#include "upgrade/attempt_record.h"
#include "upgrade/codeplug_backup.h"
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
constexpr const char *STEP_BOOTSTRAP = "starting the radio's loader";
constexpr const char *STEP_IDENTIFICATION = "identifying the radio";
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
    progress_upgrade_step(UpgradeStep::loader);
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

int run_attempt(AttemptRecord &record)
{
    note_attempt_step(STEP_BOOTSTRAP);
    mark_step(STEP_BEFORE_STATES, STEP_BOOTSTRAP);
    int result = bootstrap_radio();
    if (result != RESULT_OK) return result;
    note_attempt_step(STEP_IDENTIFICATION);
    progress_upgrade_step(UpgradeStep::identifying);
    mark_step(STEP_BEFORE_STATES, STEP_IDENTIFICATION);
    result = read_internal_ee_to_ram();
    if (result != RESULT_OK) return result;
    note_radio_identity(record);
    result = check_internal_ee_ok();
    if (result == RESULT_OK) result = get_radios_upgrade_state();
    if (result != RESULT_OK) return result;
    record.state_at_start = radio_data.upgrade_state;
    result = get_model_type();
    if (result != RESULT_OK) return result;
    record.model_type = radio_data.model_type;
    result = check_for_valid_application();
    if (found_application_row() >= 0) record.flash_part_number = sw_version_table[found_application_row()].part_number;
    if (result == RESULT_OK) result = check_for_ext_cp_image();  // 201: the operator declined
    // A directory that cannot take the backup is found now, before the first
    // write to the radio, not in state 4 after FLASH was reprogrammed.
    if (result == RESULT_OK && codeplug_files_ahead()) result = check_room_for_codeplug_files();
    if (result == RESULT_OK) result = run_upgrade_states();
    return result;
}

}  // namespace

int upgrade_radio()
{
    AttemptRecord &record = begin_attempt_record();
    progress_upgrade_step(UpgradeStep::bootstrap);
    mark_attempt_begun();
    display_upgrading_radio();
    // Every change of the internal EEPROM reaches the radio at once.
    set_eeprom_writer(write_eeprom);
    int result = run_attempt(record);
    set_eeprom_writer(nullptr);
    progress_upgrade_step(UpgradeStep::none);
    // However the attempt unwound after the operator's stop (a wait cut short,
    // a question answered by the stop's ESC), the stop ended it. Work that
    // was done all the same stays a success.
    if (result != RESULT_OK && operator_stop_requested()) result = RESULT_STOPPED_BY_OPERATOR;

    if (record.state_at_start >= 0) record.state_reached = radio_data.upgrade_state;
    // Refused as upgraded: FLASH holds the group's latest application.
    const MODEL_GROUP *group = record.model_type >= 0 ? model_group_of(record.model_type) : nullptr;
    if (result == RESULT_ALREADY_UPGRADED && group != nullptr)
        record.flash_part_number = sw_version_table[group->latest_row].part_number;
    end_attempt_record(result);
    mark_attempt_ended(result);
    return result;
}
