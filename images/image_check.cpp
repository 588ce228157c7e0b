// The start-up check of the packed image file: present, of the build this
// program expects (size and stamp), and undamaged (every byte XORs to zero).
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/progress.h"
#include "core/result_codes.h"
#include "images/fileinfo.h"
#include "platform/files.h"

namespace {

// The file is read in large blocks (a few dozen reads for the whole file) and
// XORed a machine word at a time. The file has more blocks than the start-up
// bar has steps, so every step of the bar is reached.
constexpr size_t CHECK_BLOCK = 64 * 1024;
constexpr int STAMP_BYTES = 4;

// XOR of n bytes, folded to one byte.
uint8_t xor_of(const unsigned char *bytes, size_t n)
{
    uint64_t wide = 0;
    size_t i = 0;
    for (; i + sizeof wide <= n; i += sizeof wide) {
        uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        wide ^= word;
    }
    uint8_t check = 0;
    for (; i < n; ++i) check ^= bytes[i];
    for (size_t k = 0; k < sizeof wide; ++k) check ^= static_cast<uint8_t>(wide >> (8 * k));
    return check;
}

// The status of the packed file when it last passed the check: the file
// checked, as it was when it was opened.
bool packed_file_verified = false;
FileStatus verified_status;

}  // namespace

int verify_packed_image_file(TABLE_STRUCTURE &table)
{
    FileStatus status;
    if (packed_file_verified && file_status(PACKED_IMAGE_FILE, status) && same_unchanged_file(status, verified_status))
        return RESULT_OK;
    return table.check_image_file();
}

namespace {

// The first row that names a file: the packed file the image list points at.
const IMAGE_STRUCT *packed_file_row()
{
    for (const IMAGE_STRUCT *candidate : image_file_list)
        if (!candidate->file_name.empty()) return candidate;
    return nullptr;
}

// XOR of every byte of the file (size bytes), drawing the bar as it goes.
// 0 when they come to zero, else the code.
int check_xor_of_file(int fd, int64_t size, int &read_error)
{
    std::vector<unsigned char> block(CHECK_BLOCK);
    uint8_t check = 0;
    int64_t done = 0;
    while (done < size) {
        const int64_t left = size - done;
        const size_t wanted = left < static_cast<int64_t>(CHECK_BLOCK) ? static_cast<size_t>(left) : CHECK_BLOCK;
        const long n = read_file_at(fd, block.data(), wanted, done);
        if (n < 0) {
            read_error = errno != 0 ? errno : EIO;
            return RESULT_IMAGE_NOT_PRESENT;  // there, and not readable
        }
        if (n == 0)
            return RESULT_IMAGE_FILE_SIZE;  // the file shrank while it was read
        check ^= xor_of(block.data(), static_cast<size_t>(n));
        done += n;
        progress_fraction(done, size);
    }
    return check != 0 ? RESULT_IMAGE_FILE_DAMAGED : RESULT_OK;
}

}  // namespace

int TABLE_STRUCTURE::check_image_file()
{
    check_read_error = 0;
    const IMAGE_STRUCT *row = packed_file_row();
    if (row == nullptr)
        return RESULT_OK;

    // Opened first: only a regular file is taken, and a FIFO of that name
    // cannot hold the check.
    FileHandle file(open_file_for_reading(row->file_name.c_str()));
    if (!file.is_open())
        return RESULT_IMAGE_NOT_PRESENT;
    FileStatus status;
    if (!file_status_of(file.fd(), status))
        return RESULT_IMAGE_NOT_PRESENT;
    if (status.size != row->file_size)
        return RESULT_IMAGE_FILE_SIZE;

    unsigned char stamp_bytes[STAMP_BYTES];
    const long got = read_file_at(file.fd(), stamp_bytes, STAMP_BYTES, 0);
    if (got < 0) {
        check_read_error = errno != 0 ? errno : EIO;
        return RESULT_IMAGE_NOT_PRESENT;  // there, and not readable
    }
    if (got != STAMP_BYTES)
        return RESULT_IMAGE_FILE_SIZE;  // shorter than its status said
    const uint32_t stamp = (uint32_t{stamp_bytes[0]} << 24) | (uint32_t{stamp_bytes[1]} << 16) |
                           (uint32_t{stamp_bytes[2]} << 8) | uint32_t{stamp_bytes[3]};
    if (stamp != static_cast<uint32_t>(row->file_time))
        return RESULT_IMAGE_FILE_STAMP;

    const int checked = check_xor_of_file(file.fd(), row->file_size, check_read_error);
    if (checked != RESULT_OK) return checked;
    packed_file_verified = row->file_name == PACKED_IMAGE_FILE;
    verified_status = status;
    return RESULT_OK;
}
