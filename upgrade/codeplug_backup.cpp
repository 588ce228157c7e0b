#include "upgrade/codeplug_backup.h"
#include "upgrade/codeplug_file_names.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "codeplug/block_access.h"
#include "codeplug/ext_conversion.h"
#include "codeplug/ext_layout.h"
#include "codeplug/internal_ee_layout.h"
#include "codeplug/layout_version.h"
#include "codeplug/memory_copies.h"
#include "command/radio_link.h"
#include "core/result_codes.h"
#include "images/fileinfo.h"
#include "platform/clock.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "radio/memory_ops.h"
#include "upgrade/attempt_record.h"
#include "upgrade/codeplug_archive.h"
#include "upgrade/state_machine.h"

namespace {

constexpr unsigned READ_PIECE = 512;
constexpr unsigned HEADER_STAMP_BYTES = 5;  // year .. minute at HDR_DATE

bool identity_is_this_radios(const MemoryCopies &copies, const unsigned char *codeplug)
{
    return std::memcmp(codeplug + CODEPLUG_IDENTITY_OFFSET, &copies.internal_ee[RADIO_IDENTITY_ADDRESS],
                       RADIO_IDENTITY_LENGTH) == 0;
}

// Whether the file is a backup of 8192 bytes with this radio's identity;
// loaded into backup when it is.
bool is_backup_of_this_identity(const MemoryCopies &copies, const std::string &path, unsigned char *backup)
{
    if (path.empty()) return false;
    return read_exact_size_file(path.c_str(), backup, EXT_EE_SIZE) == ExactRead::read &&
           identity_is_this_radios(copies, backup);
}

int durable_write_result(int written)
{
    if (written == DURABLE_CREATE_FAILED) return RESULT_FILE_OPEN_FAILED;
    return written != 0 ? RESULT_DISK_WRITE_FAILED : RESULT_OK;
}

// Reads the radio's codeplug into orig_ext_ee, with the radio's own identity
// in its header whatever the codeplug held there.
int read_codeplug_from_radio(RadioLink &link, MemoryCopies &copies)
{
    for (unsigned piece = 0; piece < EXT_EE_SIZE / READ_PIECE; ++piece) {
        const int result =
            read_eeprom(link, EXT_EE_BASE + piece * READ_PIECE, READ_PIECE, copies.orig_ext_ee + piece * READ_PIECE);
        if (result != RESULT_OK) return result;
    }
    std::memcpy(copies.orig_ext_ee + CODEPLUG_IDENTITY_OFFSET, &copies.internal_ee[RADIO_IDENTITY_ADDRESS],
                RADIO_IDENTITY_LENGTH);
    return RESULT_OK;
}

// Where the old codeplug in orig_ext_ee came from.
enum class OldCodeplug { backup, archive, radio };

bool outside_header_stamp(unsigned index, const unsigned char *a, const unsigned char *b)
{
    // The date and time of the conversion, and the header checksum over them.
    if (index >= HDR_DATE - EXT_EE_BASE && index < HDR_DATE - EXT_EE_BASE + HEADER_STAMP_BYTES) return false;
    return index != a[0] + 1u && index != b[0] + 1u;
}

// Whether what the radio holds can come from this original and an earlier
// attempt of this upgrade: every byte is the original's or the one the
// upgrade programs in its place (the converted codeplug, or the default for
// one that does not convert), the header's date and time aside. An original
// archived by an earlier upgrade of the radio, older than what it holds, does
// not pass. Uses orig_ext_ee and new_ext_ee; def_ext_ee holds the default.
bool radio_holds_upgrade_of(MemoryCopies &copies, const unsigned char *original, const unsigned char *radio)
{
    std::memcpy(copies.orig_ext_ee, original, EXT_EE_SIZE);
    const LocalTime any_time = local_time_now();
    const ExtConversion conversion = convert_external_codeplug(copies, any_time);
    const unsigned char *programmed = converted_image(copies, conversion);
    if (!conversion.converted) {
        const IMAGE_STRUCT *row = is_filename_an_image_struct(DEFAULT_CODEPLUG_ROW);
        if (row == nullptr) return false;
        put_stamped_default_codeplug(copies, static_cast<unsigned>(row->end_address - row->start_address + 1), any_time);
        programmed = copies.new_ext_ee;
    }
    for (unsigned i = 0; i < EXT_EE_SIZE; ++i) {
        if (radio[i] == original[i] || radio[i] == programmed[i]) continue;
        if (outside_header_stamp(i, radio, programmed)) return false;
    }
    return true;
}

// Fills orig_ext_ee with the radio's old codeplug. What the radio holds is
// read first: a backup (under either mode's name) is taken only when what the
// radio holds can come from it, since a backup names its radio by serial and
// model number alone and two radios may share them. Without one, when the
// codeplug in the radio may be half written (resumed), the newest original of
// this radio in the archive that what the radio holds can come from (written
// as the backup again); else what the radio holds. A file under this mode's
// backup name that is not taken is archived before anything replaces it.
// def_ext_ee must hold the default codeplug.
int take_old_codeplug(RadioLink &link, UpgradeSession &session, bool resumed, OldCodeplug &source)
{
    MemoryCopies &copies = session.copies;
    OtherCodeplugs &others = session.other_codeplugs;
    source = OldCodeplug::radio;
    int result = read_codeplug_from_radio(link, copies);
    if (result != RESULT_OK) return result;
    std::memcpy(others.in_radio, copies.orig_ext_ee, EXT_EE_SIZE);
    const auto fits = [&copies, &others](const unsigned char *original) {
        return radio_holds_upgrade_of(copies, original, others.in_radio);
    };
    for (const std::string *name : {&session.files.backup, &session.files.other_backup}) {
        if (!is_backup_of_this_identity(copies, *name, others.backup) || !fits(others.backup)) continue;
        std::memcpy(copies.orig_ext_ee, others.backup, EXT_EE_SIZE);
        source = OldCodeplug::backup;  // an earlier attempt's: the radio may be half written
        return RESULT_OK;
    }
    // Another radio's backup, or one of another radio with this serial
    // number: kept in the archive, where that radio's next attempt finds it.
    if (read_exact_size_file(session.files.backup.c_str(), others.backup, EXT_EE_SIZE) == ExactRead::read) {
        std::string archived;
        result = archive_codeplug(others.backup, archived);
        if (result != RESULT_OK) return result;
    }
    std::memcpy(copies.orig_ext_ee, others.in_radio, EXT_EE_SIZE);
    if (!resumed) return RESULT_OK;

    std::string archived;
    const bool found_original =
        find_archived_codeplug(&copies.internal_ee[RADIO_IDENTITY_ADDRESS], others.archived, archived, fits);
    std::memcpy(copies.orig_ext_ee, found_original ? others.archived : others.in_radio, EXT_EE_SIZE);
    if (!found_original) return RESULT_OK;
    source = OldCodeplug::archive;
    note_codeplug_archive(session.record, archived);
    session.noted();
    return durable_write_result(write_file_durably(session.files.backup.c_str(), copies.orig_ext_ee, EXT_EE_SIZE));
}

// Whether the radio's codeplug may already be partly this upgrade's: its
// header shows the layout the upgrade writes (the converted codeplug's or the
// default's), or this directory's records say an earlier attempt kept the
// original and went on to program it. Without either, what the radio holds is
// its untouched original. other_codeplugs.in_radio holds what it holds; def_ext_ee the
// default.
bool codeplug_may_be_partly_written(const UpgradeSession &session)
{
    const unsigned version = HDR_VERSION - EXT_EE_BASE;
    const unsigned char held = session.other_codeplugs.in_radio[version];
    if (held == NEW_LAYOUT_VERSION || held == session.copies.def_ext_ee[version]) return true;
    return session.codeplug_writing_recorded &&
           session.codeplug_writing_recorded(&session.copies.internal_ee[RADIO_IDENTITY_ADDRESS]);
}

// The old codeplug kept before anything of it in the radio changes: as the
// backup, when it was read from the radio, and in the archive.
int keep_original(UpgradeSession &session, const unsigned char *original, OldCodeplug source)
{
    AttemptRecord &record = session.record;
    if (source == OldCodeplug::radio) {
        const int result =
            durable_write_result(write_file_durably(session.files.backup.c_str(), original, EXT_EE_SIZE));
        if (result != RESULT_OK) return result;
    }
    std::string archived;
    const int result = archive_codeplug(original, archived);
    if (result == RESULT_OK) {
        note_codeplug_archive(record, archived);
        session.noted();
    }
    return result;
}

// "<block> at 0x<address>: <why>" for the service log.
std::string unconvertible_reason(const ExtConversion &conversion)
{
    char address[16];
    std::snprintf(address, sizeof address, "0x%04X", conversion.failed_address);
    return conversion.failed_block + " at " + address + ": " + conversion.why;
}

// The transfer file holds the codeplug the radio is given, on disk before
// the radio is programmed (from the same bytes in memory); it is held locked
// from its writing to its removal, so that no other process writes it
// meanwhile.
int write_transfer_file(const CodeplugFiles &files, HeldFileLock &transfer, const unsigned char *image, size_t size)
{
    if (transfer.take(files.transfer) != FileLockStatus::held || !transfer.empty_file()) return RESULT_FILE_OPEN_FAILED;
    return write_file_at(transfer.fd(), image, size, 0) == 0 ? RESULT_OK : RESULT_DISK_WRITE_FAILED;
}

// Programs radio addresses first..last (inclusive) of the codeplug image,
// whose first byte is for EXT_EE_BASE.
int program_range(RadioLink &link, const unsigned char *image, unsigned first, unsigned last)
{
    return program_memory_from_bytes(link, Memory::external_ee, static_cast<long>(first), image + (first - EXT_EE_BASE),
                                     last - first + 1);
}

int program_in_ranges(RadioLink &link, const unsigned char *image, unsigned end)
{
    for (unsigned first = EXT_EE_BASE; first < end; first += CODEPLUG_PROGRAM_RANGE) {
        const unsigned last = first + CODEPLUG_PROGRAM_RANGE - 1 < end - 1 ? first + CODEPLUG_PROGRAM_RANGE - 1 : end - 1;
        const int result = program_range(link, image, first, last);
        if (result != RESULT_OK) return result;
    }
    return RESULT_OK;
}

}  // namespace

int load_default_codeplug(TABLE_STRUCTURE &images, MemoryCopies &copies, unsigned *size)
{
    // The default must come from a packed file that passed its check.
    const int checked = verify_packed_image_file(images);
    if (checked != RESULT_OK) return checked;
    const IMAGE_STRUCT *row = is_filename_an_image_struct(DEFAULT_CODEPLUG_ROW);
    // A row reaching outside the codeplug's addresses is refused rather than
    // read past the copy.
    if (row == nullptr || row->start_address < static_cast<int32_t>(EXT_EE_BASE) ||
        row->end_address >= static_cast<int32_t>(EXT_EE_END) || row->end_address < row->start_address)
        return RESULT_FILE_OPEN_FAILED;
    const unsigned length = static_cast<unsigned>(row->end_address - row->start_address + 1);
    unsigned char *def_ext_ee = copies.def_ext_ee;
    std::memset(def_ext_ee, ERASED_BYTE, EXT_EE_SIZE);
    FileHandle file(open_file_for_reading(row->file_name.c_str()));
    const int64_t position = int64_t{row->file_offset} + row->start_address;
    if (!file.is_open() ||
        read_file_at(file.fd(), def_ext_ee + (row->start_address - EXT_EE_BASE), length, position) !=
            static_cast<long>(length))
        return RESULT_FILE_OPEN_FAILED;
    if (size != nullptr) *size = length;
    return RESULT_OK;
}

int check_room_for_codeplug_files()
{
    if (!directory_accepts_new_files()) return RESULT_FILE_OPEN_FAILED;
    return free_disk_space() < CODEPLUG_FILES_SPACE ? RESULT_DISK_SPACE : RESULT_OK;
}

int upgrade_external_ee(RadioLink &link, UpgradeSession &session, const CodeplugPhase &phase)
{
    MemoryCopies &copies = session.copies;
    if (free_disk_space() < CODEPLUG_FILES_SPACE) return RESULT_DISK_SPACE;
    int result = load_default_codeplug(link.images(), copies, nullptr);
    if (result != RESULT_OK) return result;
    OldCodeplug source = OldCodeplug::radio;
    result = take_old_codeplug(link, session, phase.resumed, source);
    if (result != RESULT_OK) return result;
    // The conversion in place changes orig_ext_ee: the original as it came.
    unsigned char *original = session.other_codeplugs.original;
    std::memcpy(original, copies.orig_ext_ee, EXT_EE_SIZE);

    const ExtConversion conversion = convert_external_codeplug(copies, local_time_now());
    if (!conversion.converted) {
        note_codeplug_why(session.record, unconvertible_reason(conversion));
        session.noted();
        // Read from a radio whose codeplug this upgrade may have half written:
        // what does not convert may be that half, not the customer's codeplug.
        // Only the technician may let the default replace it. A radio that
        // shows no sign of it holds its own original, which is kept as any is.
        if (source == OldCodeplug::radio && phase.resumed && !phase.accept_default &&
            codeplug_may_be_partly_written(session))
            return RESULT_CODEPLUG_BACKUP_MISSING;
    }
    result = keep_original(session, original, source);
    if (result != RESULT_OK) return result;
    if (!conversion.converted) return errored_external_codeplug(link, session);

    const unsigned used = conversion.end - EXT_EE_BASE;
    HeldFileLock transfer;
    const unsigned char *image = converted_image(copies, conversion);
    result = write_transfer_file(session.files, transfer, image, used);
    session.watcher().step_begun(UpgradeStep::programming_codeplug, STATE_INTERNAL_CONVERTED);
    if (result == RESULT_OK) result = program_in_ranges(link, image, conversion.end);
    transfer.release(true);
    if (result == RESULT_OK) {
        note_codeplug_outcome(session.record, conversion.image == ConvertedCopy::new_ext_ee
                                                  ? CodeplugOutcome::rebuilt
                                                  : CodeplugOutcome::converted);
        session.noted();
    }
    return result;
}

int errored_external_codeplug(RadioLink &link, UpgradeSession &session)
{
    const IMAGE_STRUCT *row = is_filename_an_image_struct(DEFAULT_CODEPLUG_ROW);
    if (row == nullptr) return RESULT_FILE_OPEN_FAILED;
    const unsigned size = static_cast<unsigned>(row->end_address - row->start_address + 1);
    put_stamped_default_codeplug(session.copies, size, local_time_now());
    HeldFileLock transfer;
    int result = write_transfer_file(session.files, transfer, session.copies.new_ext_ee, size);
    session.watcher().step_begun(UpgradeStep::programming_codeplug, STATE_INTERNAL_CONVERTED);
    if (result == RESULT_OK) result = program_range(link, session.copies.new_ext_ee, EXT_EE_BASE, EXT_EE_BASE + size - 1);
    if (result == RESULT_OK) {
        note_codeplug_outcome(session.record, CodeplugOutcome::replaced);
        session.noted();
        result = RESULT_CODEPLUG_NOT_CONVERTIBLE;
    }
    transfer.release(true);
    return result;
}

bool remove_leftover_transfer_file(const CodeplugFiles &files)
{
    const char *path = files.transfer.c_str();
    PathFacts facts;
    if (!look_at_path(path, facts) || facts.kind != PathKind::regular_file) return false;
    // One that another process holds is in use, not left over.
    HeldFileLock leftover;
    if (leftover.take(files.transfer) != FileLockStatus::held) return false;
    leftover.release(true);
    return true;
}

void remove_transfer_file_now() { remove_file_signal_safe(transfer_file()); }

namespace {

// Removes one backup file of this radio's identity; true when none is left.
// One that is not the original this attempt took may be another radio's
// (the same serial number): it goes to the archive first.
bool retire_backup(UpgradeSession &session, const std::string &path)
{
    if (path.empty()) return true;
    FileStatus status;
    if (!file_status(path.c_str(), status)) return true;
    unsigned char *backup = session.other_codeplugs.backup;
    if (!is_backup_of_this_identity(session.copies, path, backup)) return true;  // not ours to remove
    if (std::memcmp(backup, session.other_codeplugs.original, EXT_EE_SIZE) != 0) {
        std::string archived;
        if (archive_codeplug(backup, archived) != RESULT_OK) return false;
    }
    return remove_file(path.c_str()) == 0;
}

}  // namespace

bool remove_backup_of_this_radio(UpgradeSession &session)
{
    const bool own = retire_backup(session, session.files.backup);
    const bool other = retire_backup(session, session.files.other_backup);
    return own && other;
}

int look_at_old_codeplug(RadioLink &link, UpgradeSession &session, bool resumed, OldCodeplugLook &look)
{
    MemoryCopies &copies = session.copies;
    OtherCodeplugs &room = session.other_codeplugs;
    look = {};
    const int result = read_codeplug_from_radio(link, copies);
    if (result != RESULT_OK) return result;
    std::memcpy(room.in_radio, copies.orig_ext_ee, EXT_EE_SIZE);
    look.may_be_partly_written = codeplug_may_be_partly_written(session);
    const auto fits = [&copies, &room](const unsigned char *original) {
        return radio_holds_upgrade_of(copies, original, room.in_radio);
    };
    for (const std::string *name : {&session.files.backup, &session.files.other_backup}) {
        if (!is_backup_of_this_identity(copies, *name, room.backup)) continue;
        if (look.this_identity_backup.empty()) look.this_identity_backup = *name;
        if (!fits(room.backup)) continue;
        look.this_identity_backup = *name;
        look.taken_from = *name;
        std::memcpy(copies.orig_ext_ee, room.backup, EXT_EE_SIZE);
        return RESULT_OK;
    }
    std::string archived;
    if (resumed && find_archived_codeplug(&copies.internal_ee[RADIO_IDENTITY_ADDRESS], room.archived, archived, fits)) {
        look.taken_from = archived;
        std::memcpy(copies.orig_ext_ee, room.archived, EXT_EE_SIZE);
        return RESULT_OK;
    }
    std::memcpy(copies.orig_ext_ee, room.in_radio, EXT_EE_SIZE);
    return RESULT_OK;
}
