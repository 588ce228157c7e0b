#include "platform/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace {
constexpr mode_t NEW_FILE_MODE = 0644;
}

int open_for_appending(const char *path, long long &size)
{
    int fd;
    do {
        // O_NONBLOCK: a FIFO of the name must not hold the open until a reader comes.
        fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, NEW_FILE_MODE);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENXIO) errno = EINVAL;  // a FIFO that nobody reads
        return -1;
    }
    struct stat st {};
    int error = 0;
    if (::fstat(fd, &st) != 0) error = errno;
    else if (!S_ISREG(st.st_mode)) error = EINVAL;
    else if (st.st_nlink != 1) error = EMLINK;
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    size = static_cast<long long>(st.st_size);
    return fd;
}

int append_durably(const char *path, const std::string &first_line, const std::string &text)
{
    long long size = 0;
    const int fd = open_for_appending(path, size);
    if (fd < 0) return -1;
    FileHandle file(fd);
    // One write, so that a record is never split by another program's.
    const std::string record = size == 0 ? first_line + text : text;
    size_t done = 0;
    while (done < record.size()) {
        const ssize_t r = ::write(fd, record.data() + done, record.size() - done);
        if (r > 0) done += static_cast<size_t>(r);
        else if (!(r < 0 && errno == EINTR)) return -1;
    }
    if (sync_file(fd) != 0) return APPEND_NOT_CONFIRMED;
    if (size == 0) {
        // A new file's name, too.
        const std::string name = path;
        const size_t slash = name.rfind('/');
        sync_directory(slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash).c_str());
    }
    return 0;
}

void end_append_signal_safe(int fd)
{
    ::fsync(fd);
    ::close(fd);
}
