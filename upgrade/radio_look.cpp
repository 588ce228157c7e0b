#include "upgrade/radio_look.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "codeplug/block_access.h"
#include "codeplug/ext_conversion.h"
#include "codeplug/ext_layout.h"
#include "codeplug/int_ee.h"
#include "codeplug/internal_ee_layout.h"
#include "codeplug/memory_copies.h"
#include "command/radio_link.h"
#include "core/progress.h"
#include "core/radio_identity.h"
#include "core/result_codes.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/operator_stop.h"
#include "upgrade/attempt_record.h"
#include "upgrade/codeplug_archive.h"
#include "upgrade/codeplug_backup.h"
#include "upgrade/codeplug_file_names.h"
#include "upgrade/identification.h"
#include "upgrade/radio_tables.h"
#include "upgrade/state_machine.h"
#include "upgrade/upgrade.h"

namespace {

constexpr const char *FROM_THE_RADIO = "the radio";

std::string text_of(const unsigned char *bytes, int n)
{
    std::string text(reinterpret_cast<const char *>(bytes), static_cast<size_t>(n));
    for (char &c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

// The first block of the internal EEPROM that fails its checksum, in the
// order the identification walks them.
std::string first_failing_block(const MemoryCopies &copies)
{
    for (const InternalEeBlock &block : internal_ee_checked_blocks_named(copies)) {
        s_blk_state_t state{};
        state.address = block.address;
        get_int_small_block_state(copies, &state);
        if (state.checksum_ok) continue;
        char text[64];
        std::snprintf(text, sizeof text, "%s at 0x%04X", block.name.c_str(), block.address);
        return text;
    }
    return "";
}

// What the upgrade's state 0 would decide, or where a stored state goes on;
// the reads are those decide_from_idle makes, nothing is stored.
int decide(RadioLink &link, UpgradeSession &session, Inspection &in)
{
    const RADIO_DATA &data = session.radio_data;
    if (data.upgrade_state >= STATE_IRB_SPOILED && data.upgrade_state <= STATE_INTERNAL_CONVERTED) {
        in.verdict = InspectionVerdict::resume;
        in.resume_step = data.upgrade_state + 1;
        return RESULT_OK;
    }
    const auto refuse = [&in](int code) {
        in.verdict = InspectionVerdict::refuse;
        in.refusal_code = code;
        return RESULT_OK;
    };
    if (data.appln_found == 1) {
        if (data.int_ee_fault == 1) return refuse(RESULT_INTERNAL_EE_CHECKSUM);
        in.verdict = InspectionVerdict::start;
        in.resume_step = 1;
        return RESULT_OK;
    }
    bool latest = false;
    int read = read_latest_appln_sw(link, session, latest);
    if (!in.irb_spoiled) {
        if (read != RESULT_OK) return read;
        return refuse(latest ? RESULT_ALREADY_UPGRADED : RESULT_INVALID_APPLICATION);
    }
    if (read == RESULT_OK && latest) read = read_application_end(link, session, latest);
    if (read != RESULT_OK) return read;
    if (latest) {
        in.verdict = InspectionVerdict::finish;
        in.resume_step = STATE_CODEPLUGS_CONVERTED + 1;
        return RESULT_OK;
    }
    if (data.int_ee_fault == 1) return refuse(RESULT_INTERNAL_EE_CHECKSUM);
    in.verdict = InspectionVerdict::restart;
    in.resume_step = STATE_IRB_SPOILED + 1;
    return RESULT_OK;
}

// The internal EEPROM's conversion on a copy, its writes counted, not sent.
void convert_internal_copy(const UpgradeSession &session, Inspection &in)
{
    const std::unique_ptr<MemoryCopies> copy = std::make_unique<MemoryCopies>();
    std::memcpy(copy->internal_ee, session.copies.internal_ee, INTERNAL_EE_SIZE);
    copy->writer = [&in](unsigned int, unsigned int n, const unsigned char *) {
        ++in.internal_writes;
        in.internal_bytes += n;
        return static_cast<int>(RESULT_OK);
    };
    in.internal_converted = true;
    in.internal_result = upgrade_internal_ee(*copy, internal_ee_rules(session.radio_data.model_type));
}

bool reaches_codeplug(const Inspection &in)
{
    switch (in.verdict) {
    case InspectionVerdict::start:
    case InspectionVerdict::restart:
        return true;
    case InspectionVerdict::resume:
        return in.resume_step <= STATE_INTERNAL_CONVERTED + 1;
    default:
        return false;
    }
}

// The backup file under either name, as the codeplug step would judge it.
void judge_backup(UpgradeSession &session, const OldCodeplugLook &look, Inspection &in)
{
    const bool at_codeplug_step = session.radio_data.upgrade_state >= STATE_INTERNAL_CONVERTED;
    if (!look.this_identity_backup.empty()) {
        in.backup_file = look.this_identity_backup;
        // Written in state 4: found before, it is an earlier upgrade's.
        in.backup = look.taken_from == look.this_identity_backup && at_codeplug_step ? BackupStanding::this_radios
                                                                                     : BackupStanding::earlier;
        return;
    }
    for (const std::string *name : {&session.files.backup, &session.files.other_backup}) {
        if (name->empty()) continue;
        if (read_exact_size_file(name->c_str(), session.other_codeplugs.backup, EXT_EE_SIZE) != ExactRead::read) continue;
        in.backup_file = *name;
        in.backup = BackupStanding::another_radios;
        return;
    }
}

void look_at_codeplug(RadioLink &link, UpgradeSession &session, Inspection &in)
{
    MemoryCopies &copies = session.copies;
    in.codeplug_ahead = reaches_codeplug(in);
    const bool resumed = session.radio_data.upgrade_state == STATE_INTERNAL_CONVERTED;
    if (load_default_codeplug(link.images(), copies, nullptr) != RESULT_OK) std::memset(copies.def_ext_ee, 0xFF, EXT_EE_SIZE);
    OldCodeplugLook look;
    const int result = look_at_old_codeplug(link, session, resumed, look);
    if (result != RESULT_OK) {
        in.result = result;
        return;
    }
    in.codeplug_read = true;
    in.layout_version = session.other_codeplugs.in_radio[HDR_VERSION - EXT_EE_BASE];
    in.source_version = copies.orig_ext_ee[HDR_VERSION - EXT_EE_BASE];
    in.codeplug_source = look.taken_from.empty() ? FROM_THE_RADIO : look.taken_from;
    judge_backup(session, look, in);
    std::string archived;
    if (find_archived_codeplug(&copies.internal_ee[RADIO_IDENTITY_ADDRESS], session.other_codeplugs.archived, archived))
        in.archive_entry = archived;
    if (!in.codeplug_ahead) return;
    const ExtConversion conversion = convert_external_codeplug(copies, local_time_now());
    in.converts = conversion.converted;
    in.rebuilt = conversion.converted && conversion.image == ConvertedCopy::new_ext_ee;
    if (conversion.converted) return;
    char address[16];
    std::snprintf(address, sizeof address, "0x%04X", conversion.failed_address);
    in.failed_block = conversion.failed_block + " at " + address;
    in.failed_why = conversion.why;
    note_codeplug_why(session.record, in.failed_block + ": " + in.failed_why);
    in.default_refused = look.taken_from.empty() && resumed && !session.accept_default_codeplug &&
                         look.may_be_partly_written;
    if (in.default_refused) {
        in.verdict = InspectionVerdict::refuse;
        in.refusal_code = RESULT_CODEPLUG_BACKUP_MISSING;
    }
}

int run_inspection(RadioLink &link, UpgradeSession &session, Inspection &in)
{
    AttemptRecord &record = session.record;
    int result = bootstrap_radio(link, session.observer);
    if (result != RESULT_OK) return result;
    begin_step(session, UpgradeStep::identifying, STEP_BEFORE_STATES);
    result = read_internal_ee_to_ram(link, session.copies);
    if (result != RESULT_OK) return result;
    const unsigned char *internal_ee = session.copies.internal_ee;
    session.files = codeplug_files_for(&internal_ee[SERIAL_NUMBER_ADDRESS]);
    note_radio_identity(record, internal_ee);
    session.noted();
    in.serial = text_of(&internal_ee[SERIAL_NUMBER_ADDRESS], SERIAL_NUMBER_LENGTH);
    in.model = text_of(&internal_ee[MODEL_NUMBER_ADDRESS], MODEL_NUMBER_LENGTH);
    check_internal_ee_ok(session);
    if (session.radio_data.int_ee_fault) in.internal_fault = first_failing_block(session.copies);
    in.irb_spoiled = check_for_corrupted_irb_csum(session.copies) == 1;
    result = get_radios_upgrade_state(link, session);
    if (result == RESULT_INCONSISTENT_STATE) {
        in.verdict = InspectionVerdict::refuse;
        in.refusal_code = result;
        return RESULT_OK;
    }
    if (result != RESULT_OK) return result;
    in.stored_state = record.state_at_start = record.state_reached = session.radio_data.upgrade_state;
    result = get_model_type(session);
    if (result == RESULT_UNKNOWN_MODEL) {
        in.verdict = InspectionVerdict::refuse;
        in.refusal_code = result;
        return RESULT_OK;
    }
    if (result != RESULT_OK) return result;
    in.model_type = record.model_type = session.radio_data.model_type;
    if (const MODEL_GROUP *group = model_group_of(in.model_type))
        in.new_software = trimmed(sw_version_table[group->latest_row].part_number);
    result = check_for_valid_application(link, session);
    if (result != RESULT_OK) return result;
    const int found_row = found_application_row(session);
    if (found_row >= 0) {
        record.flash_part_number = sw_version_table[found_row].part_number;
        in.installed = trimmed(record.flash_part_number);
    }
    result = decide(link, session, in);
    if (result != RESULT_OK) return result;
    // No earlier application: FLASH may hold the new one already (a radio
    // upgraded, or part-way past programming FLASH).
    bool holds_new = false;
    if (in.installed.empty() && read_latest_appln_sw(link, session, holds_new) == RESULT_OK && holds_new) {
        in.installed = in.new_software;
        record.flash_part_number = sw_version_table[model_group_of(in.model_type)->latest_row].part_number;
    }
    // Converted in state 3: still ahead when the upgrade goes on before it.
    const bool internal_ahead = in.verdict == InspectionVerdict::start || in.verdict == InspectionVerdict::restart ||
                                (in.verdict == InspectionVerdict::resume && in.resume_step <= STATE_APPLICATION_IN + 1);
    if (internal_ahead && !session.radio_data.int_ee_fault) convert_internal_copy(session, in);
    if (internal_ahead && in.internal_result != RESULT_OK) {
        in.verdict = InspectionVerdict::refuse;
        in.refusal_code = in.internal_result;
    }
    in.result = RESULT_OK;
    look_at_codeplug(link, session, in);
    return in.result;
}

}  // namespace

int inspect_radio(RadioLink &link, UpgradeSession &session, Inspection &inspection, AttemptObserver &observer)
{
    session.begin_radio();
    session.observer = &observer;
    observer.attempt_begun();
    inspection = Inspection{};
    begin_step(session, UpgradeStep::bootstrap, STEP_BEFORE_STATES);
    // Nothing of the internal EEPROM goes to the radio.
    session.copies.writer = nullptr;
    inspection.result = run_inspection(link, session, inspection);
    // A read cut short by the operator's stop ended for that reason.
    if (inspection.result != RESULT_OK && operator_stop_requested()) inspection.result = RESULT_STOPPED_BY_OPERATOR;
    end_attempt_record(session.record, inspection.result);
    observer.attempt_ended(session.record);
    session.observer = nullptr;
    return inspection.result;
}

