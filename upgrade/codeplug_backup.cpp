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

constexpr unsigned CODEPLUG_IDENTITY_OFFSET = HDR_IDENTITY - EXT_EE_BASE;  // the header's copy of the identity
constexpr unsigned READ_PIECE = 512;
constexpr unsigned HEADER_STAMP_BYTES = 5;  // year .. minute at HDR_DATE
constexpr int32_t TRANSFER_FILE_OFFSET = -static_cast<int32_t>(EXT_EE_BASE);  // address 0x200 at file position 0

bool identity_is_this_radios(const unsigned char *codeplug)
{
    return std::memcmp(codeplug + CODEPLUG_IDENTITY_OFFSET, &internal_ee[RADIO_IDENTITY_ADDRESS],
                       RADIO_IDENTITY_LENGTH) == 0;
}

// The backup as it lies on disk: 1 this radio's (loaded into orig_ext_ee), 0
// none usable, -1 another radio's (in backup).
int examine_backup(unsigned char *backup)
{
    FileStatus status;
    if (!file_status(backup_codeplug_file(), status) || status.size != EXT_EE_SIZE) return 0;
    FileHandle file(open_file_for_reading(backup_codeplug_file()));
    if (!file.is_open()) return 0;
    if (read_file_at(file.fd(), backup, EXT_EE_SIZE, 0) != static_cast<long>(EXT_EE_SIZE)) return 0;
    if (!identity_is_this_radios(backup)) return -1;
    std::memcpy(orig_ext_ee, backup, EXT_EE_SIZE);
    return 1;
}

int durable_write_result(int written)
{
    if (written == DURABLE_CREATE_FAILED) return RESULT_FILE_OPEN_FAILED;
    return written != 0 ? RESULT_DISK_WRITE_FAILED : RESULT_OK;
}

// Reads the radio's codeplug into orig_ext_ee, with the radio's own identity
// in its header whatever the codeplug held there.
int read_codeplug_from_radio(RadioLink &link)
{
    for (unsigned piece = 0; piece < EXT_EE_SIZE / READ_PIECE; ++piece) {
        const int result = read_eeprom(link, EXT_EE_BASE + piece * READ_PIECE, READ_PIECE, orig_ext_ee + piece * READ_PIECE);
        if (result != RESULT_OK) return result;
    }
    std::memcpy(orig_ext_ee + CODEPLUG_IDENTITY_OFFSET, &internal_ee[RADIO_IDENTITY_ADDRESS], RADIO_IDENTITY_LENGTH);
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
bool radio_holds_upgrade_of(const unsigned char *original, const unsigned char *radio)
{
    std::memcpy(orig_ext_ee, original, EXT_EE_SIZE);
    const LocalTime any_time = local_time_now();
    const ExtConversion conversion = convert_external_codeplug(any_time);
    const unsigned char *programmed = converted_image(conversion);
    if (!conversion.converted) {
        const IMAGE_STRUCT *row = is_filename_an_image_struct(DEFAULT_CODEPLUG_ROW);
        if (row == nullptr) return false;
        put_stamped_default_codeplug(static_cast<unsigned>(row->end_address - row->start_address + 1), any_time);
        programmed = new_ext_ee;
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
int take_old_codeplug(RadioLink &link, bool resumed, OldCodeplug &source)
{
    static unsigned char backup[EXT_EE_SIZE];
    const int found = examine_backup(backup);
    source = OldCodeplug::backup;
    if (found == 1) return RESULT_OK;  // an earlier attempt's: the radio may be half written
    if (found == -1) {
        std::string archived;
        const int result = archive_codeplug(backup, archived);
        if (result != RESULT_OK) return result;
        if (remove_file(backup_codeplug_file()) != 0) return RESULT_FILE_OPEN_FAILED;
    }
    source = OldCodeplug::radio;
    int result = read_codeplug_from_radio(link);
    if (result != RESULT_OK || !resumed) return result;

    static unsigned char in_radio[EXT_EE_SIZE];
    std::memcpy(in_radio, orig_ext_ee, EXT_EE_SIZE);
    static unsigned char restored[EXT_EE_SIZE];
    std::string archived;
    const bool found_original =
        find_archived_codeplug(&internal_ee[RADIO_IDENTITY_ADDRESS], restored, archived,
                               [](const unsigned char *original) { return radio_holds_upgrade_of(original, in_radio); });
    std::memcpy(orig_ext_ee, found_original ? restored : in_radio, EXT_EE_SIZE);
    if (!found_original) return RESULT_OK;
    source = OldCodeplug::archive;
    note_codeplug_archive(archived);
    return durable_write_result(write_file_durably(backup_codeplug_file(), orig_ext_ee, EXT_EE_SIZE));
}

// The old codeplug kept before anything of it in the radio changes: as the
// backup, when it was read from the radio, and in the archive.
int keep_original(const unsigned char *original, OldCodeplug source)
{
    if (source == OldCodeplug::radio) {
        const int result = durable_write_result(write_file_durably(backup_codeplug_file(), original, EXT_EE_SIZE));
        if (result != RESULT_OK) return result;
    }
    std::string archived;
    const int result = archive_codeplug(original, archived);
    if (result == RESULT_OK) note_codeplug_archive(archived);
    return result;
}

// "<block> at 0x<address>: <why>" for the service log.
std::string unconvertible_reason(const ExtConversion &conversion)
{
    char address[16];
    std::snprintf(address, sizeof address, "0x%04X", conversion.failed_address);
    return conversion.failed_block + " at " + address + ": " + conversion.why;
}

int write_transfer_file(const unsigned char *image, size_t size)
{
    if (is_filename_an_image_struct(USER_IMAGE_ROW) == nullptr) return RESULT_FILE_OPEN_FAILED;
    FileHandle file(open_file_for_writing(transfer_file()));
    if (!file.is_open()) return RESULT_FILE_OPEN_FAILED;
    return write_file_at(file.fd(), image, size, 0) == 0 ? RESULT_OK : RESULT_DISK_WRITE_FAILED;
}

// Programs radio addresses first..last (inclusive) from the transfer file.
int program_range(RadioLink &link, unsigned first, unsigned last)
{
    USER_IMG.file_name = transfer_file();
    USER_IMG.file_offset = TRANSFER_FILE_OFFSET;
    USER_IMG.start_address = static_cast<int32_t>(first);
    USER_IMG.end_address = static_cast<int32_t>(last);
    return program_memory_from_file(link, USER_IMAGE_ROW, MEMORY_EXTERNAL_EE);
}

int program_in_ranges(RadioLink &link, unsigned end)
{
    for (unsigned first = EXT_EE_BASE; first < end; first += CODEPLUG_PROGRAM_RANGE) {
        const unsigned last = first + CODEPLUG_PROGRAM_RANGE - 1 < end - 1 ? first + CODEPLUG_PROGRAM_RANGE - 1 : end - 1;
        const int result = program_range(link, first, last);
        if (result != RESULT_OK) return result;
    }
    return RESULT_OK;
}

}  // namespace

int load_default_codeplug(unsigned *size)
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

int upgrade_external_ee(RadioLink &link, const CodeplugPhase &phase)
{
    if (free_disk_space() < CODEPLUG_FILES_SPACE) return RESULT_DISK_SPACE;
    int result = load_default_codeplug(nullptr);
    if (result != RESULT_OK) return result;
    OldCodeplug source = OldCodeplug::radio;
    result = take_old_codeplug(link, phase.resumed, source);
    if (result != RESULT_OK) return result;
    // The conversion in place changes orig_ext_ee: the original as it came.
    static unsigned char original[EXT_EE_SIZE];
    std::memcpy(original, orig_ext_ee, EXT_EE_SIZE);

    const ExtConversion conversion = convert_external_codeplug(local_time_now());
    if (!conversion.converted) {
        note_codeplug_why(unconvertible_reason(conversion));
        // Read from a radio whose codeplug this upgrade may have half written:
        // what does not convert may be that half, not the customer's codeplug.
        // Only the technician may let the default replace it.
        if (source == OldCodeplug::radio && phase.resumed && !phase.accept_default)
            return RESULT_CODEPLUG_BACKUP_MISSING;
    }
    result = keep_original(original, source);
    if (result != RESULT_OK) return result;
    if (!conversion.converted) return errored_external_codeplug(link);

    const unsigned used = conversion.end - EXT_EE_BASE;
    result = write_transfer_file(converted_image(conversion), used);
    progress_upgrade_step(UpgradeStep::programming_codeplug);
    if (result == RESULT_OK) result = program_in_ranges(link, conversion.end);
    remove_file(transfer_file());
    if (result == RESULT_OK)
        note_codeplug_outcome(conversion.image == ConvertedCopy::new_ext_ee ? CodeplugOutcome::rebuilt
                                                                            : CodeplugOutcome::converted);
    return result;
}

int errored_external_codeplug(RadioLink &link)
{
    const IMAGE_STRUCT *row = is_filename_an_image_struct(DEFAULT_CODEPLUG_ROW);
    if (row == nullptr) return RESULT_FILE_OPEN_FAILED;
    const unsigned size = static_cast<unsigned>(row->end_address - row->start_address + 1);
    put_stamped_default_codeplug(size, local_time_now());
    int result = write_transfer_file(new_ext_ee, size);
    progress_upgrade_step(UpgradeStep::programming_codeplug);
    if (result == RESULT_OK) result = program_range(link, EXT_EE_BASE, EXT_EE_BASE + size - 1);
    if (result == RESULT_OK) {
        note_codeplug_outcome(CodeplugOutcome::replaced);
        result = RESULT_CODEPLUG_NOT_CONVERTIBLE;
    }
    remove_file(transfer_file());
    return result;
}

bool remove_leftover_transfer_file()
{
    struct stat st {};
    return ::lstat(transfer_file(), &st) == 0 && S_ISREG(st.st_mode) && remove_file(transfer_file()) == 0;
}

void remove_transfer_file_now() { ::unlink(transfer_file()); }

bool remove_backup_of_this_radio()
{
    FileStatus status;
    if (!file_status(backup_codeplug_file(), status)) return true;
    FileHandle file(open_file_for_reading(backup_codeplug_file()));
    unsigned char head[CODEPLUG_IDENTITY_OFFSET + RADIO_IDENTITY_LENGTH];
    if (!file.is_open() || read_file_at(file.fd(), head, sizeof head, 0) != static_cast<long>(sizeof head)) return false;
    if (!identity_is_this_radios(head)) return true;  // another radio's: not ours to remove
    file.reset();
    return remove_file(backup_codeplug_file()) == 0;
}
