#include "upgrade/codeplug_backup.h"
#include "upgrade/codeplug_file_names.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "codeplug/block_access.h"
#include "codeplug/ext_conversion.h"
#include "codeplug/ext_layout.h"
#include "codeplug/internal_ee_layout.h"
#include "codeplug/memory_copies.h"
#include "command/radio_link.h"
#include "core/progress.h"
#include "core/result_codes.h"
#include "images/fileinfo.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "radio/memory_ops.h"
#include "upgrade/attempt_record.h"
#include "upgrade/codeplug_archive.h"

namespace {

constexpr unsigned READ_PIECE = 512;
constexpr unsigned HEADER_STAMP_BYTES = 5;  // year .. minute at HDR_DATE
constexpr int32_t TRANSFER_FILE_OFFSET = -static_cast<int32_t>(EXT_EE_BASE);  // address 0x200 at file position 0

bool identity_is_this_radios(const MemoryCopies &copies, const unsigned char *codeplug)
{
    return std::memcmp(codeplug + CODEPLUG_IDENTITY_OFFSET, &copies.internal_ee[RADIO_IDENTITY_ADDRESS],
                       RADIO_IDENTITY_LENGTH) == 0;
}

// The backup as it lies on disk: 1 this radio's (loaded into orig_ext_ee), 0
// none usable, -1 another radio's (in backup).
int examine_backup(UpgradeSession &session, unsigned char *backup)
{
    MemoryCopies &copies = session.copies;
    if (read_exact_size_file(session.files.backup.c_str(), backup, EXT_EE_SIZE) != ExactRead::read) return 0;
    if (!identity_is_this_radios(copies, backup)) return -1;
    std::memcpy(copies.orig_ext_ee, backup, EXT_EE_SIZE);
    return 1;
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

// Fills orig_ext_ee with the radio's old codeplug. This radio's backup first.
// Without one, when the codeplug in the radio may be half written (resumed),
// the newest original of this radio in the archive that what the radio holds
// can come from (written as the backup again); else what the radio holds.
// Another radio's backup is archived before it is given up. def_ext_ee must
// hold the default codeplug.
int take_old_codeplug(RadioLink &link, UpgradeSession &session, bool resumed, OldCodeplug &source)
{
    MemoryCopies &copies = session.copies;
    unsigned char *backup = session.room.backup;
    const int found = examine_backup(session, backup);
    source = OldCodeplug::backup;
    if (found == 1) return RESULT_OK;  // an earlier attempt's: the radio may be half written
    if (found == -1) {
        std::string archived;
        const int result = archive_codeplug(backup, archived);
        if (result != RESULT_OK) return result;
        if (remove_file(session.files.backup.c_str()) != 0) return RESULT_FILE_OPEN_FAILED;
    }
    source = OldCodeplug::radio;
    int result = read_codeplug_from_radio(link, copies);
    if (result != RESULT_OK || !resumed) return result;

    CodeplugRoom &room = session.room;
    std::memcpy(room.in_radio, copies.orig_ext_ee, EXT_EE_SIZE);
    std::string archived;
    const bool found_original = find_archived_codeplug(
        &copies.internal_ee[RADIO_IDENTITY_ADDRESS], room.archived, archived,
        [&copies, &room](const unsigned char *original) { return radio_holds_upgrade_of(copies, original, room.in_radio); });
    std::memcpy(copies.orig_ext_ee, found_original ? room.archived : room.in_radio, EXT_EE_SIZE);
    if (!found_original) return RESULT_OK;
    source = OldCodeplug::archive;
    note_codeplug_archive(session.record, archived);
    return durable_write_result(write_file_durably(session.files.backup.c_str(), copies.orig_ext_ee, EXT_EE_SIZE));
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
    if (result == RESULT_OK) note_codeplug_archive(record, archived);
    return result;
}

// "<block> at 0x<address>: <why>" for the service log.
std::string unconvertible_reason(const ExtConversion &conversion)
{
    char address[16];
    std::snprintf(address, sizeof address, "0x%04X", conversion.failed_address);
    return conversion.failed_block + " at " + address + ": " + conversion.why;
}

int write_transfer_file(const CodeplugFiles &files, const unsigned char *image, size_t size)
{
    if (is_filename_an_image_struct(USER_IMAGE_ROW) == nullptr) return RESULT_FILE_OPEN_FAILED;
    FileHandle file(open_file_for_writing(files.transfer.c_str()));
    if (!file.is_open()) return RESULT_FILE_OPEN_FAILED;
    return write_file_at(file.fd(), image, size, 0) == 0 ? RESULT_OK : RESULT_DISK_WRITE_FAILED;
}

// Programs radio addresses first..last (inclusive) from the transfer file.
// "USER_IMG" stands for the session's transfer image while it programs.
int program_range(RadioLink &link, UpgradeSession &session, unsigned first, unsigned last)
{
    IMAGE_STRUCT &image = session.transfer_image;
    image.file_name = session.files.transfer;
    image.file_offset = TRANSFER_FILE_OFFSET;
    image.start_address = static_cast<int32_t>(first);
    image.end_address = static_cast<int32_t>(last);
    const UserImageBinding transfer_image(image);
    return program_memory_from_file(link, USER_IMAGE_ROW, MEMORY_EXTERNAL_EE);
}

int program_in_ranges(RadioLink &link, UpgradeSession &session, unsigned end)
{
    for (unsigned first = EXT_EE_BASE; first < end; first += CODEPLUG_PROGRAM_RANGE) {
        const unsigned last = first + CODEPLUG_PROGRAM_RANGE - 1 < end - 1 ? first + CODEPLUG_PROGRAM_RANGE - 1 : end - 1;
        const int result = program_range(link, session, first, last);
        if (result != RESULT_OK) return result;
    }
    return RESULT_OK;
}

}  // namespace

int load_default_codeplug(MemoryCopies &copies, unsigned *size)
{
    // The default must come from a packed file that passed its check.
    const int checked = verify_packed_image_file();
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
    int result = load_default_codeplug(copies, nullptr);
    if (result != RESULT_OK) return result;
    OldCodeplug source = OldCodeplug::radio;
    result = take_old_codeplug(link, session, phase.resumed, source);
    if (result != RESULT_OK) return result;
    // The conversion in place changes orig_ext_ee: the original as it came.
    unsigned char *original = session.room.original;
    std::memcpy(original, copies.orig_ext_ee, EXT_EE_SIZE);

    const ExtConversion conversion = convert_external_codeplug(copies, local_time_now());
    if (!conversion.converted) {
        note_codeplug_why(session.record, unconvertible_reason(conversion));
        // Read from a radio whose codeplug this upgrade may have half written:
        // what does not convert may be that half, not the customer's codeplug.
        // Only the technician may let the default replace it.
        if (source == OldCodeplug::radio && phase.resumed && !phase.accept_default)
            return RESULT_CODEPLUG_BACKUP_MISSING;
    }
    result = keep_original(session, original, source);
    if (result != RESULT_OK) return result;
    if (!conversion.converted) return errored_external_codeplug(link, session);

    const unsigned used = conversion.end - EXT_EE_BASE;
    result = write_transfer_file(session.files, converted_image(copies, conversion), used);
    progress_upgrade_step(UpgradeStep::programming_codeplug);
    if (result == RESULT_OK) result = program_in_ranges(link, session, conversion.end);
    remove_file(session.files.transfer.c_str());
    if (result == RESULT_OK)
        note_codeplug_outcome(session.record, conversion.image == ConvertedCopy::new_ext_ee
                                                  ? CodeplugOutcome::rebuilt
                                                  : CodeplugOutcome::converted);
    return result;
}

int errored_external_codeplug(RadioLink &link, UpgradeSession &session)
{
    const IMAGE_STRUCT *row = is_filename_an_image_struct(DEFAULT_CODEPLUG_ROW);
    if (row == nullptr) return RESULT_FILE_OPEN_FAILED;
    const unsigned size = static_cast<unsigned>(row->end_address - row->start_address + 1);
    put_stamped_default_codeplug(session.copies, size, local_time_now());
    int result = write_transfer_file(session.files, session.copies.new_ext_ee, size);
    progress_upgrade_step(UpgradeStep::programming_codeplug);
    if (result == RESULT_OK) result = program_range(link, session, EXT_EE_BASE, EXT_EE_BASE + size - 1);
    if (result == RESULT_OK) {
        note_codeplug_outcome(session.record, CodeplugOutcome::replaced);
        result = RESULT_CODEPLUG_NOT_CONVERTIBLE;
    }
    remove_file(session.files.transfer.c_str());
    return result;
}

bool remove_leftover_transfer_file(const CodeplugFiles &files)
{
    const char *path = files.transfer.c_str();
    struct stat st {};
    return ::lstat(path, &st) == 0 && S_ISREG(st.st_mode) && remove_file(path) == 0;
}

void remove_transfer_file_now() { ::unlink(transfer_file()); }

bool remove_backup_of_this_radio(const UpgradeSession &session)
{
    const char *path = session.files.backup.c_str();
    FileStatus status;
    if (!file_status(path, status)) return true;
    FileHandle file(open_file_for_reading(path));
    unsigned char head[CODEPLUG_IDENTITY_OFFSET + RADIO_IDENTITY_LENGTH];
    if (!file.is_open() || read_file_at(file.fd(), head, sizeof head, 0) != static_cast<long>(sizeof head)) return false;
    if (!identity_is_this_radios(session.copies, head)) return true;  // another radio's: not ours to remove
    file.reset();
    return remove_file(path) == 0;
}
