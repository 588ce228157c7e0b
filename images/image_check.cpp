// The start-up check of the packed image file: present, of the build this
// program expects (size and stamp), and undamaged (every byte XORs to zero).
#include <unistd.h>

#include <cerrno>

#include "core/progress.h"
#include "core/result_codes.h"
#include "images/fileinfo.h"
#include "platform/files.h"

namespace {

constexpr int CHECK_BLOCK = 512;
constexpr int STAMP_BYTES = 4;

class OpenFile {
public:
    explicit OpenFile(const char *path) : fd_(open_file_for_reading(path)) {}
    ~OpenFile() { if (fd_ > 0) close_file(fd_); }
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;
    bool is_open() const { return fd_ > 0; }
    int fd() const { return fd_; }
private:
    int fd_;
};

// Reads up to length bytes at position; the count read, or -1 on an error.
ssize_t read_at(int fd, unsigned char *buffer, size_t length, off_t position)
{
    size_t total = 0;
    while (total < length) {
        const ssize_t n = ::pread(fd, buffer + total, length - total, position + static_cast<off_t>(total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        total += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(total);
}

}  // namespace

int TABLE_STRUCTURE::check_image_file()
{
    const IMAGE_STRUCT *row = nullptr;
    for (const IMAGE_STRUCT *candidate : image_file_list) {
        if (!candidate->file_name.empty()) {
            row = candidate;
            break;
        }
    }
    if (row == nullptr)
        return RESULT_OK;

    FileStatus status;
    if (!file_status(row->file_name.c_str(), status))
        return RESULT_IMAGE_NOT_PRESENT;
    if (status.size != row->file_size)
        return RESULT_IMAGE_FILE_SIZE;

    OpenFile file(row->file_name.c_str());
    if (!file.is_open())
        return RESULT_IMAGE_NOT_PRESENT;

    unsigned char block[CHECK_BLOCK];
    if (read_at(file.fd(), block, STAMP_BYTES, 0) != STAMP_BYTES)
        return RESULT_IMAGE_FILE_SIZE;  // shorter than its status said
    const uint32_t stamp = (uint32_t{block[0]} << 24) | (uint32_t{block[1]} << 16) |
                           (uint32_t{block[2]} << 8) | uint32_t{block[3]};
    if (stamp != static_cast<uint32_t>(row->file_time))
        return RESULT_IMAGE_FILE_STAMP;

    unsigned char check = 0;
    int32_t done = 0;
    while (done < row->file_size) {
        const ssize_t n = read_at(file.fd(), block, sizeof block, done);
        if (n < 0)
            return RESULT_IMAGE_NOT_PRESENT;
        if (n == 0)
            return RESULT_IMAGE_FILE_SIZE;  // the file shrank while it was read
        for (ssize_t i = 0; i < n; ++i)
            check ^= block[i];
        done += static_cast<int32_t>(n);
        progress_fraction(done, row->file_size);
    }
    return check != 0 ? RESULT_IMAGE_FILE_DAMAGED : RESULT_OK;
}
