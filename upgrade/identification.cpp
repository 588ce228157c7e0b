#include "upgrade/identification.h"

#include <cstring>
#include <string>

#include "codeplug/block_access.h"
#include "codeplug/ext_layout.h"
#include "codeplug/internal_ee_layout.h"
#include "codeplug/memory_copies.h"
#include "command/radio_link.h"
#include "core/result_codes.h"
#include "platform/files.h"
#include "radio/memory_ops.h"
#include "upgrade/attempt_record.h"
#include "upgrade/codeplug_archive.h"
#include "upgrade/state_machine.h"
#include "upgrade/radio_tables.h"

namespace {

// In FLASH a part number is followed by a zero byte.
constexpr unsigned PART_NUMBER_READ = PART_NUMBER_LENGTH + 1;

// Whether FLASH holds the row's part number; the read's result in result.
bool flash_holds_part_number(RadioLink &link, AttemptRecord &record, int row, int &result)
{
    const SW_VERSION_ROW &version = sw_version_table[row];
    unsigned char read[PART_NUMBER_READ];
    result = read_flash_rom(link, static_cast<long>(version.flash_address), PART_NUMBER_READ, read);
    if (result != RESULT_OK) return false;
    const bool holds = std::memcmp(read, version.part_number, PART_NUMBER_LENGTH) == 0 && read[PART_NUMBER_LENGTH] == 0;
    if (!holds) note_flash_part_number_read(record, read);  // what a radio refused with 204 holds
    return holds;
}

}  // namespace

int check_internal_ee_ok(UpgradeSession &session)
{
    RADIO_DATA &radio_data = session.radio_data;
    radio_data.int_ee_fault = 0;
    for (uint16_t address : internal_ee_checked_blocks(session.copies)) {
        s_blk_state_t block{};
        block.address = address;
        get_int_small_block_state(session.copies, &block);
        if (!block.checksum_ok) radio_data.int_ee_fault = 1;
    }
    return RESULT_OK;
}

int get_model_type(UpgradeSession &session)
{
    for (const MODEL_ROW &row : model_data) {
        if (std::memcmp(&session.copies.internal_ee[MODEL_NUMBER_ADDRESS], row.model_number, MODEL_NUMBER_LENGTH) == 0) {
            session.radio_data.model_type = row.type;
            return RESULT_OK;
        }
    }
    return RESULT_UNKNOWN_MODEL;
}

int check_sw_version_num(RadioLink &link, UpgradeSession &session, unsigned char row)
{
    if (row >= SW_VERSION_ROWS) return RESULT_INCONSISTENT_STATE;
    int result = RESULT_OK;
    if (flash_holds_part_number(link, session.record, row, result)) {
        if (session.radio_data.appln_found == 0) session.first_found_row = row;
        session.radio_data.appln_found = 1;
    }
    return result;
}

int found_application_row(const UpgradeSession &session)
{
    return session.radio_data.appln_found == 1 ? session.first_found_row : -1;
}

int check_for_valid_application(RadioLink &link, UpgradeSession &session)
{
    session.radio_data.appln_found = 0;
    session.first_found_row = -1;
    const MODEL_GROUP *group = model_group_of(session.radio_data.model_type);
    if (group == nullptr) return RESULT_INCONSISTENT_STATE;
    for (int row = group->first_earlier_row; row <= group->last_earlier_row; ++row) {
        const int result = check_sw_version_num(link, session, static_cast<unsigned char>(row));
        if (result != RESULT_OK) return result;
    }
    return RESULT_OK;
}

int check_for_latest_appln_sw(RadioLink &link, UpgradeSession &session)
{
    bool holds = false;
    read_latest_appln_sw(link, session, holds);
    return holds ? 1 : 0;
}

int read_latest_appln_sw(RadioLink &link, UpgradeSession &session, bool &holds)
{
    holds = false;
    const MODEL_GROUP *group = model_group_of(session.radio_data.model_type);
    if (group == nullptr) return RESULT_INCONSISTENT_STATE;
    int result = RESULT_OK;
    holds = flash_holds_part_number(link, session.record, group->latest_row, result);
    return result;
}

int check_for_ext_cp_image(UpgradeSession &session)
{
    unsigned char *orig_ext_ee = session.copies.orig_ext_ee;
    const unsigned char *internal_ee = session.copies.internal_ee;
    const char *backup = session.files.backup.c_str();
    const ExactRead read = read_exact_size_file(backup, orig_ext_ee, EXT_EE_SIZE);
    if (read == ExactRead::not_opened || read == ExactRead::wrong_size) return RESULT_OK;
    if (read != ExactRead::read) return RESULT_FILE_OPEN_FAILED;

    // The identity in the backup file lies where it lies in the codeplug header.
    const unsigned char *identity = orig_ext_ee + CODEPLUG_IDENTITY_OFFSET;
    std::string archived;
    if (std::memcmp(identity, &internal_ee[RADIO_IDENTITY_ADDRESS], RADIO_IDENTITY_LENGTH) == 0) {
        if (session.radio_data.upgrade_state >= STATE_INTERNAL_CONVERTED) return RESULT_OK;
        // The backup is written in state 4: this radio's, found before its
        // upgrade got there, is left by an earlier upgrade and older than what
        // the radio holds now. It is kept in the archive and not used.
        const int result = archive_codeplug(orig_ext_ee, archived);
        if (result != RESULT_OK) return result;
        return remove_file(backup) == 0 ? RESULT_OK : RESULT_FILE_OPEN_FAILED;
    }
    // The question names the other radio by its serial number, the first
    // part of the identity.
    Question question;
    question.kind = QuestionKind::other_radios_backup;
    question.serial.assign(reinterpret_cast<const char *>(identity), SERIAL_NUMBER_LENGTH);
    if (session.watcher().ask(question) != Answer::go_on) return RESULT_OPERATOR_DECLINED;
    // Given up by the operator: kept in the archive before anything replaces it.
    return archive_codeplug(orig_ext_ee, archived);
}
