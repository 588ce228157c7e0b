#include "upgrade/upgrade.h"

#include "codeplug/eeprom_writer.h"
#include "codeplug/memory_copies.h"
#include "command/radio_link.h"
#include "core/radio_identity.h"
#include "core/result_codes.h"
#include "platform/operator_stop.h"
#include "radio/memory_ops.h"
#include "upgrade/attempt_observer.h"
#include "upgrade/attempt_record.h"
#include "upgrade/codeplug_backup.h"
#include "upgrade/codeplug_file_names.h"
#include "upgrade/codeplug_files_check.h"
#include "upgrade/identification.h"
#include "upgrade/internal_ee_original.h"
#include "upgrade/radio_tables.h"
#include "upgrade/state_machine.h"
#include "upgrade/upgrade_steps.h"

namespace {
constexpr const char *START_EXTENSION = "F119";  // the loader's request: run the extension
constexpr const char *LOADER_IMAGE = "VOSK_BTS";
constexpr const char *EXTENSION_IMAGE = "VOSK_EXT";
}

int bootstrap_radio(RadioLink &link, AttemptObserver *observer)
{
    int result = link.bootstrap(LOADER_IMAGE);
    if (result != RESULT_OK) return result;
    // Still the step of starting the loader, in the record's words.
    if (observer != nullptr) observer->step_begun(UpgradeStep::loader, STEP_BEFORE_STATES);
    result = link.open_service();
    if (result != RESULT_OK) return result;
    result = program_memory_from_file(link, EXTENSION_IMAGE, Memory::extension_ram);
    if (result != RESULT_OK) return result;
    return link.raw_request(START_EXTENSION, RawReply::frame);
}

int probe_with_bootstrap(RadioLink &link) { return link.probe_bootstrap(LOADER_IMAGE); }

int read_internal_ee_to_ram(RadioLink &link, MemoryCopies &copies)
{
    return read_eeprom(link, 0, INTERNAL_EE_SIZE, copies.internal_ee);
}

namespace {

int run_attempt(RadioLink &link, UpgradeSession &session)
{
    AttemptRecord &record = session.record;
    forget_codeplug_file_fault();
    begin_step(session, UpgradeStep::bootstrap, STEP_BEFORE_STATES);
    int result = bootstrap_radio(link, &session.watcher());
    if (result != RESULT_OK) return result;
    begin_step(session, UpgradeStep::identifying, STEP_BEFORE_STATES);
    result = read_internal_ee_to_ram(link, session.copies);
    if (result != RESULT_OK) return result;
    // The radio's own backup and transfer file (in a station, named by its
    // serial number and by the port).
    session.files = codeplug_files_for(&session.copies.internal_ee[SERIAL_NUMBER_ADDRESS]);
    note_radio_identity(record, session.copies.internal_ee);
    session.noted();
    result = check_internal_ee_ok(session);
    if (result == RESULT_OK) result = get_radios_upgrade_state(link, session);
    if (result != RESULT_OK) return result;
    record.state_at_start = session.radio_data.upgrade_state;
    result = get_model_type(session);
    if (result != RESULT_OK) return result;
    record.model_type = session.radio_data.model_type;
    result = check_for_valid_application(link, session);
    const int found_row = found_application_row(session);
    if (found_row >= 0) record.flash_part_number = sw_version_table[found_row].part_number;
    // In a station, one radio of a serial number at a time: another port's
    // radio of the same number would take or retire this one's backup.
    RadioSerialClaim claim;
    if (result == RESULT_OK) result = claim.take(session.files);
    // A directory that cannot take the backup, or a name of the codeplug
    // step's files taken by what the step cannot use, is found now, before
    // the first write to the radio, not in state 4 after FLASH was
    // reprogrammed; and before the backup is read, so never through a link.
    if (result == RESULT_OK && codeplug_files_ahead(session)) result = check_codeplug_step_files(session.files);
    if (result == RESULT_OK) result = check_for_ext_cp_image(session);  // 201: the operator declined
    if (result == RESULT_OK) result = keep_internal_ee_original(session);  // before state 3 converts it
    if (result == RESULT_OK) result = run_upgrade_states(link, session);
    return result;
}

}  // namespace

int upgrade_radio(RadioLink &link, UpgradeSession &session, AttemptObserver &observer)
{
    session.begin_radio();  // begins the attempt's record too
    session.observer = &observer;
    AttemptRecord &record = session.record;
    observer.attempt_begun();
    session.noted();
    // Every change of the internal EEPROM reaches the radio at once.
    session.copies.writer = [&link](unsigned int address, unsigned int n, const unsigned char *data) {
        return write_eeprom(link, address, n, data);
    };
    int result = run_attempt(link, session);
    session.copies.writer = nullptr;
    // However the attempt unwound after the operator's stop (a wait cut short,
    // a question answered by the stop's ESC), the stop ended it. Work that
    // was done all the same stays a success.
    if (result != RESULT_OK && operator_stop_requested()) result = RESULT_STOPPED_BY_OPERATOR;

    if (record.state_at_start >= 0) record.state_reached = session.radio_data.upgrade_state;
    // Refused as upgraded: FLASH holds the group's latest application.
    const MODEL_GROUP *group = record.model_type >= 0 ? model_group_of(record.model_type) : nullptr;
    if (result == RESULT_ALREADY_UPGRADED && group != nullptr)
        record.flash_part_number = sw_version_table[group->latest_row].part_number;
    end_attempt_record(record, result);
    observer.attempt_ended(record);
    session.observer = nullptr;
    return result;
}
