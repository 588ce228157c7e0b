#include "upgrade/codeplug_backup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "codeplug/block_access.h"
#include "codeplug/ext_conversion.h"
#include "codeplug/memory_copies.h"
#include "command/protocol.h"
#include "core/result_codes.h"
#include "images/fileinfo.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "radio/memory_ops.h"
#include "upgrade/attempt_record.h"

namespace {

constexpr unsigned IDENTITY_ADDRESS = 0x004;  // internal EEPROM: serial number, then model number
constexpr unsigned IDENTITY_LENGTH = 22;
constexpr unsigned CODEPLUG_IDENTITY_OFFSET = 0x204 - EXT_EE_BASE;  // the header's copy of it
constexpr unsigned READ_PIECE = 512;
constexpr char EXTERNAL_MEMORY = '2';
constexpr int32_t TRANSFER_FILE_OFFSET = -static_cast<int32_t>(EXT_EE_BASE);  // address 0x200 at file position 0

bool identity_is_this_radios(const unsigned char *codeplug)
{
    return std::memcmp(codeplug + CODEPLUG_IDENTITY_OFFSET, &internal_ee[IDENTITY_ADDRESS], IDENTITY_LENGTH) == 0;
}

// The backup as it lies on disk: 1 this radio's (loaded into orig_ext_ee), 0
// none usable, -1 another radio's.
int examine_backup()
{
    FileStatus status;
    if (!file_status(BACKUP_CODEPLUG_FILE, status) || status.size != EXT_EE_SIZE) return 0;
    FileHandle file(open_file_for_reading(BACKUP_CODEPLUG_FILE));
    if (!file.is_open()) return 0;
    static unsigned char backup[EXT_EE_SIZE];
    if (read_file_at(file.fd(), backup, EXT_EE_SIZE, 0) != static_cast<long>(EXT_EE_SIZE)) return 0;
    if (!identity_is_this_radios(backup)) return -1;
    std::memcpy(orig_ext_ee, backup, EXT_EE_SIZE);
    return 1;
}

// Reads the radio's codeplug into orig_ext_ee and saves it as the backup.
int save_backup_from_radio()
{
    for (unsigned piece = 0; piece < EXT_EE_SIZE / READ_PIECE; ++piece) {
        const int result = read_eeprom(EXT_EE_BASE + piece * READ_PIECE, READ_PIECE);
        if (result != RESULT_OK) return result;
        std::memcpy(orig_ext_ee + piece * READ_PIECE, Protocol->response_buffer, READ_PIECE);
    }
    // The header's identity is the radio's own, whatever the codeplug held.
    std::memcpy(orig_ext_ee + CODEPLUG_IDENTITY_OFFSET, &internal_ee[IDENTITY_ADDRESS], IDENTITY_LENGTH);
    const int written = write_file_durably(BACKUP_CODEPLUG_FILE, orig_ext_ee, EXT_EE_SIZE);
    if (written == DURABLE_CREATE_FAILED) return RESULT_FILE_OPEN_FAILED;
    if (written != 0) return RESULT_DISK_WRITE_FAILED;
    return RESULT_OK;
}

int secure_old_codeplug()
{
    const int backup = examine_backup();
    if (backup == 1) return RESULT_OK;  // an earlier attempt's: the radio may be half written
    if (backup == -1 && remove_file(BACKUP_CODEPLUG_FILE) != 0) return RESULT_FILE_OPEN_FAILED;
    return save_backup_from_radio();
}


int write_transfer_file(const unsigned char *image, size_t size)
{
    if (is_filename_an_image_struct(USER_IMAGE_ROW) == nullptr) return RESULT_FILE_OPEN_FAILED;
    FileHandle file(open_file_for_writing(TRANSFER_FILE));
    if (!file.is_open()) return RESULT_FILE_OPEN_FAILED;
    return write_file_at(file.fd(), image, size, 0) == 0 ? RESULT_OK : RESULT_DISK_WRITE_FAILED;
}

// Programs radio addresses first..last (inclusive) from the transfer file.
int program_range(unsigned first, unsigned last)
{
    USER_IMG.file_name = TRANSFER_FILE;
    USER_IMG.file_offset = TRANSFER_FILE_OFFSET;
    USER_IMG.start_address = static_cast<int32_t>(first);
    USER_IMG.end_address = static_cast<int32_t>(last);
    return program_memory_from_file(USER_IMAGE_ROW, EXTERNAL_MEMORY);
}

int program_in_ranges(unsigned end)
{
    for (unsigned first = EXT_EE_BASE; first < end; first += CODEPLUG_PROGRAM_RANGE) {
        const unsigned last = first + CODEPLUG_PROGRAM_RANGE - 1 < end - 1 ? first + CODEPLUG_PROGRAM_RANGE - 1 : end - 1;
        const int result = program_range(first, last);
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

int upgrade_external_ee()
{
    if (free_disk_space() < CODEPLUG_FILES_SPACE) return RESULT_DISK_SPACE;
    int result = secure_old_codeplug();
    if (result != RESULT_OK) return result;
    result = load_default_codeplug(nullptr);
    if (result != RESULT_OK) return result;

    const ExtConversion conversion = convert_external_codeplug(local_time_now());
    if (!conversion.converted) return errored_external_codeplug();

    const unsigned used = conversion.end - EXT_EE_BASE;
    result = write_transfer_file(converted_image(conversion), used);
    if (result == RESULT_OK) result = program_in_ranges(conversion.end);
    remove_file(TRANSFER_FILE);
    if (result == RESULT_OK)
        note_codeplug_outcome(conversion.image == ConvertedCopy::new_ext_ee ? CodeplugOutcome::rebuilt
                                                                            : CodeplugOutcome::converted);
    return result;
}

int errored_external_codeplug()
{
    const IMAGE_STRUCT *row = is_filename_an_image_struct(DEFAULT_CODEPLUG_ROW);
    if (row == nullptr) return RESULT_FILE_OPEN_FAILED;
    const unsigned size = static_cast<unsigned>(row->end_address - row->start_address + 1);
    put_stamped_default_codeplug(size, local_time_now());
    int result = write_transfer_file(new_ext_ee, size);
    if (result == RESULT_OK) result = program_range(EXT_EE_BASE, EXT_EE_BASE + size - 1);
    if (result == RESULT_OK) {
        note_codeplug_outcome(CodeplugOutcome::replaced);
        result = RESULT_CODEPLUG_NOT_CONVERTIBLE;
    }
    remove_file(TRANSFER_FILE);
    return result;
}

bool remove_leftover_transfer_file()
{
    struct stat st {};
    return ::lstat(TRANSFER_FILE, &st) == 0 && S_ISREG(st.st_mode) && remove_file(TRANSFER_FILE) == 0;
}

void remove_transfer_file_now() { ::unlink(TRANSFER_FILE); }

bool remove_backup_of_this_radio()
{
    FileStatus status;
    if (!file_status(BACKUP_CODEPLUG_FILE, status)) return true;
    FileHandle file(open_file_for_reading(BACKUP_CODEPLUG_FILE));
    unsigned char head[CODEPLUG_IDENTITY_OFFSET + IDENTITY_LENGTH];
    if (!file.is_open() || read_file_at(file.fd(), head, sizeof head, 0) != static_cast<long>(sizeof head)) return false;
    if (!identity_is_this_radios(head)) return true;  // another radio's: not ours to remove
    file.reset();
    return remove_file(BACKUP_CODEPLUG_FILE) == 0;
}
