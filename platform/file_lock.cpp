#include "platform/file_lock.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr int OPEN_FLAGS = O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY;
constexpr mode_t LOCK_FILE_MODE = 0644;
// Each try lost only to a holder that removed the file between our open and
// our lock; more than this in a row is no holder's doing.
constexpr int OPEN_TRIES = 8;

int open_retry(const char *path)
{
    int fd;
    do {
        fd = ::open(path, OPEN_FLAGS, LOCK_FILE_MODE);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int lock_retry(int fd)
{
    int r;
    do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    return r;
}

}  // namespace

FileLockStatus HeldFileLock::take(const std::string &path)
{
    release(false);
    error_ = 0;
    for (int attempt = 0; attempt < OPEN_TRIES; ++attempt) {
        const int fd = open_retry(path.c_str());
        if (fd < 0) {
            error_ = errno;
            return FileLockStatus::failed;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            error_ = EINVAL;
            ::close(fd);
            return FileLockStatus::failed;
        }
        if (lock_retry(fd) != 0) {
            error_ = errno;
            ::close(fd);
            return error_ == EWOULDBLOCK ? FileLockStatus::busy : FileLockStatus::failed;
        }
        struct stat named {};
        if (::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
            fd_ = fd;
            path_ = path;
            return FileLockStatus::held;
        }
        ::close(fd);  // removed by its last holder before our lock: try the name again
    }
    error_ = EAGAIN;
    return FileLockStatus::failed;
}

void HeldFileLock::release(bool remove)
{
    if (fd_ < 0) return;
    if (remove) ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}

bool HeldFileLock::empty_file()
{
    int r;
    do {
        r = fd_ >= 0 ? ::ftruncate(fd_, 0) : -1;
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

std::string resolved_path(const std::string &path)
{
    char target[PATH_MAX];
    if (::realpath(path.c_str(), target) == nullptr) return "";
    return target;
}
