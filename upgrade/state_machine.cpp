#include "upgrade/state_machine.h"

#include <cstring>

#include "codeplug/block_access.h"
#include "codeplug/int_ee.h"
#include "codeplug/memory_copies.h"
#include "command/radio_link.h"
#include "core/result_codes.h"
#include "images/fileinfo.h"
#include "platform/files.h"
#include "radio/memory_ops.h"
#include "upgrade/attempt_record.h"
#include "upgrade/codeplug_backup.h"
#include "upgrade/identification.h"
#include "upgrade/radio_tables.h"
#include "upgrade/upgrade_steps.h"

namespace {

constexpr unsigned char NO_SERIAL = 0xFF;

bool record_is_this_radios(const MemoryCopies &copies, const unsigned char *record)
{
    return std::memcmp(record, &copies.internal_ee[SERIAL_NUMBER_ADDRESS], SERIAL_NUMBER_LENGTH) == 0;
}

s_blk_state_t irb_state(const MemoryCopies &copies)
{
    s_blk_state_t state{};
    state.address = IRB_ADDRESS;
    get_int_small_block_state(copies, &state);
    return state;
}

int store_state(RadioLink &link, const MemoryCopies &copies, unsigned char state)
{
    switch (state) {
    case STATE_IRB_SPOILED: {
        // The state byte first: the record becomes valid only with the serial
        // number, the last of the writes.
        const unsigned char byte = state;
        int result = write_eeprom(link, UPGRADE_STATE_ADDRESS, 1, &byte);
        if (result == RESULT_OK)
            result = write_eeprom(link, UPGRADE_RECORD_ADDRESS, SERIAL_NUMBER_LENGTH, &copies.internal_ee[SERIAL_NUMBER_ADDRESS]);
        return result;
    }
    case STATE_FLASH_ERASED:
    case STATE_APPLICATION_IN:
    case STATE_INTERNAL_CONVERTED: {
        const unsigned char byte = state;
        return write_eeprom(link, UPGRADE_STATE_ADDRESS, 1, &byte);
    }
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

constexpr unsigned char ERASED_FLASH = 0xFF;
constexpr unsigned APPLICATION_END_CHECK = 16;  // bytes of FLASH read at the application's end

// Whether FLASH holds the last bytes of the group's application that are not
// erased bytes. The application goes in from its first address up, each frame
// taken before the next is sent, so a FLASH cut short while it went in lacks
// them, although its part number (further down) may be in already. The
// expected bytes come from the image's own file; one that cannot be read
// counts as not in FLASH. Returns the read's result.
int flash_holds_application_end(RadioLink &link, const UpgradeSession &session, bool &holds)
{
    holds = false;
    const MODEL_GROUP *group = model_group_of(session.radio_data.model_type);
    if (group == nullptr) return RESULT_INCONSISTENT_STATE;
    const IMAGE_STRUCT *image = is_filename_an_image_struct(group->application_image);
    if (image == nullptr || image->end_address < image->start_address) return RESULT_OK;
    FileHandle file(open_file_for_reading(image->file_name.c_str()));
    if (!file.is_open()) return RESULT_OK;
    // The last bytes that programming changes: erased bytes prove nothing.
    unsigned char expected[APPLICATION_END_CHECK];
    long last = image->end_address;
    for (; last >= image->start_address; --last) {
        if (read_file_at(file.fd(), expected, 1, int64_t{image->file_offset} + last) != 1) return RESULT_OK;
        if (expected[0] != ERASED_FLASH) break;
    }
    if (last < image->start_address) return RESULT_OK;
    const long first = last + 1 - image->start_address >= static_cast<long>(APPLICATION_END_CHECK)
                           ? last + 1 - static_cast<long>(APPLICATION_END_CHECK)
                           : image->start_address;
    const unsigned length = static_cast<unsigned>(last - first + 1);
    if (read_file_at(file.fd(), expected, length, int64_t{image->file_offset} + first) != static_cast<long>(length))
        return RESULT_OK;
    unsigned char in_flash[APPLICATION_END_CHECK];
    const int result = read_flash_rom(link, first, length, in_flash);
    holds = result == RESULT_OK && std::memcmp(expected, in_flash, length) == 0;
    return result;
}

// A spoiled IRB checksum over a FLASH without the new application: the radio
// was begun and cut before its new software was whole (its record lost, or
// never stored by what began it), or it was never upgraded at all. Its old
// software is gone or unknown, so it is taken through the whole upgrade from
// the FLASH erase, its record stored first so that a later cut resumes from
// the radio. The internal EEPROM conversion writes only what differs from the
// new layout, so an internal EEPROM found converted already is left as it is;
// the codeplug is taken as at any start (this radio's backup is written only
// once FLASH holds the new application). A damaged internal EEPROM is refused
// as at any start, nothing written.
int start_over_unfinished_flash(RadioLink &link, UpgradeSession &session)
{
    if (session.radio_data.int_ee_fault == 1) return RESULT_INTERNAL_EE_CHECKSUM;
    // Before the first write, as for any start: the directory must take the
    // codeplug's backup.
    const int result = check_room_for_codeplug_files();
    if (result != RESULT_OK) return result;
    session.watcher().resumed(STATE_IRB_SPOILED);
    return set_upgrade_state(link, session, STATE_IRB_SPOILED);
}

// State 0: start an upgrade, finish one whose codeplugs are done, or refuse.
int decide_from_idle(RadioLink &link, UpgradeSession &session)
{
    const RADIO_DATA &radio_data = session.radio_data;
    if (radio_data.appln_found == 1) {
        if (radio_data.int_ee_fault == 1) return RESULT_INTERNAL_EE_CHECKSUM;
        const int result = corrupt_irb_csum(session.copies);
        return result != RESULT_OK ? result : set_upgrade_state(link, session, STATE_IRB_SPOILED);
    }
    const bool irb_spoiled = check_for_corrupted_irb_csum(session.copies) == 1;
    bool latest = false;
    int read = read_latest_appln_sw(link, session, latest);
    // A radio left whole: a read that failed counts as no new application.
    if (!irb_spoiled) return latest ? RESULT_ALREADY_UPGRADED : RESULT_INVALID_APPLICATION;
    // FLASH is erased over nothing less than reads that gave an answer.
    if (read == RESULT_OK && latest) read = flash_holds_application_end(link, session, latest);
    if (read != RESULT_OK) return read;
    if (!latest) return start_over_unfinished_flash(link, session);
    // Cut short after the codeplugs were done: only the finish is left.
    session.watcher().resumed(STATE_CODEPLUGS_CONVERTED);
    return set_upgrade_state(link, session, STATE_CODEPLUGS_CONVERTED);
}

int convert_external_codeplug_state(RadioLink &link, UpgradeSession &session, bool resumed)
{
    CodeplugPhase phase;
    phase.resumed = resumed;
    phase.accept_default = session.accept_default_codeplug;
    const int result = upgrade_external_ee(link, session, phase);
    // An unconvertible codeplug: the default is in the radio, and the upgrade
    // goes on to its end. The record notes it (CodeplugOutcome::replaced); the
    // program warns the technician once the radio is finished, so that a
    // warning left unanswered never holds a radio short of its last writes.
    if (result == RESULT_CODEPLUG_NOT_CONVERTIBLE) return set_upgrade_state(link, session, STATE_CODEPLUGS_CONVERTED);
    return result != RESULT_OK ? result : set_upgrade_state(link, session, STATE_CODEPLUGS_CONVERTED);
}

// The part number of the application download_application programs.
const char *latest_part_number(const RADIO_DATA &radio_data)
{
    const MODEL_GROUP *group = model_group_of(radio_data.model_type);
    return group != nullptr ? sw_version_table[group->latest_row].part_number : "";
}

// resumed: the attempt began in this state.
int run_state(RadioLink &link, UpgradeSession &session, unsigned char state, bool resumed)
{
    int result;
    switch (state) {
    case STATE_IDLE:
        return decide_from_idle(link, session);
    case STATE_IRB_SPOILED:
        result = erase_flash_rom(link);
        return result != RESULT_OK ? result : set_upgrade_state(link, session, STATE_FLASH_ERASED);
    case STATE_FLASH_ERASED:
        result = download_application(link, session);
        if (result == RESULT_OK) {
            note_programmed_part_number(session.record, latest_part_number(session.radio_data));
            session.noted();
        }
        return result != RESULT_OK ? result : set_upgrade_state(link, session, STATE_APPLICATION_IN);
    case STATE_APPLICATION_IN:
        result = upgrade_internal_ee(session.copies, internal_ee_rules(session.radio_data.model_type));
        return result != RESULT_OK ? result : set_upgrade_state(link, session, STATE_INTERNAL_CONVERTED);
    case STATE_INTERNAL_CONVERTED:
        return convert_external_codeplug_state(link, session, resumed);
    case STATE_CODEPLUGS_CONVERTED:
        result = correct_irb_csum(session.copies);
        return result != RESULT_OK ? result : set_upgrade_state(link, session, STATE_FINISHED);
    default:
        return RESULT_INCONSISTENT_STATE;
    }
}

}  // namespace

int get_radios_upgrade_state(RadioLink &link, UpgradeSession &session)
{
    RADIO_DATA &radio_data = session.radio_data;
    unsigned char record[UPGRADE_RECORD_SIZE];
    const int result = read_eeprom(link, UPGRADE_RECORD_ADDRESS, UPGRADE_RECORD_SIZE, record);
    if (result != RESULT_OK) return result;
    if (!record_is_this_radios(session.copies, record)) {
        radio_data.upgrade_state = STATE_IDLE;
        return RESULT_OK;
    }
    const unsigned char state = record[UPGRADE_RECORD_SIZE - 1];
    if (state < STATE_IRB_SPOILED || state > STATE_INTERNAL_CONVERTED) return RESULT_INCONSISTENT_STATE;
    radio_data.upgrade_state = state;
    session.watcher().resumed(state);
    return RESULT_OK;
}

int set_upgrade_state(RadioLink &link, UpgradeSession &session, unsigned char state)
{
    const int result = store_state(link, session.copies, state);
    session.radio_data.upgrade_state = state;
    if (result == RESULT_OK) session.watcher().state_stored(state);
    return result;
}

int corrupt_irb_csum(MemoryCopies &copies)
{
    const s_blk_state_t irb = irb_state(copies);
    return update_int_ee_byte(copies, irb.checksum_address, static_cast<unsigned char>(~irb.checksum), 0xFF);
}

int correct_irb_csum(MemoryCopies &copies)
{
    const s_blk_state_t irb = irb_state(copies);
    return update_int_ee_byte(copies, irb.checksum_address, irb.checksum, 0xFF);
}

int check_for_corrupted_irb_csum(const MemoryCopies &copies)
{
    return irb_state(copies).checksum_ok ? 0 : 1;
}

int download_application(RadioLink &link, const UpgradeSession &session)
{
    const MODEL_GROUP *group = model_group_of(session.radio_data.model_type);
    if (group == nullptr) return RESULT_INCONSISTENT_STATE;
    return program_memory_from_file(link, group->application_image, Memory::flash);
}

bool codeplug_files_ahead(const UpgradeSession &session)
{
    const RADIO_DATA &radio_data = session.radio_data;
    const unsigned char state = radio_data.upgrade_state;
    if (state >= STATE_IRB_SPOILED && state <= STATE_INTERNAL_CONVERTED) return true;
    return state == STATE_IDLE && radio_data.appln_found == 1 && radio_data.int_ee_fault == 0;
}

int run_upgrade_states(RadioLink &link, UpgradeSession &session)
{
    const RADIO_DATA &radio_data = session.radio_data;
    int result = RESULT_OK;
    const unsigned char first = radio_data.upgrade_state;
    while (radio_data.upgrade_state != STATE_FINISHED && result == RESULT_OK) {
        const unsigned char state = radio_data.upgrade_state;
        begin_step(session, upgrade_step_of_state(state), state);
        result = run_state(link, session, state, state == first);
        // The backup of the old codeplug goes only once the radio no longer
        // needs it: after storing state 5, or when the upgrade finishes with
        // one still on disk (a cut right after state 5 was stored). A backup
        // that cannot be removed does not stop the radio being finished.
        if (result == RESULT_OK && (radio_data.upgrade_state == STATE_CODEPLUGS_CONVERTED ||
                                    radio_data.upgrade_state == STATE_FINISHED))
            remove_backup_of_this_radio(session);
    }
    return result;
}

int read_application_end(RadioLink &link, const UpgradeSession &session, bool &holds)
{
    return flash_holds_application_end(link, session, holds);
}
