#include "platform/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "platform/lock_holders.h"

namespace {

constexpr int OPEN_FLAGS = O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY;
constexpr mode_t LOCK_FILE_MODE = 0644;  // others may read who holds it
constexpr size_t PID_TEXT_SIZE = 24;

int open_retry(const char *path, int flags)
{
    int fd;
    do {
        fd = ::open(path, flags, LOCK_FILE_MODE);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool nothing_may_be_written(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// The pid the holder wrote into the file; 0 when there is none yet.
long pid_written_in(int fd)
{
    char text[PID_TEXT_SIZE] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    char *end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return pid > 0 && (*end == '\n' || *end == '\0') ? pid : 0;
}

void write_own_pid(int fd)
{
    char text[PID_TEXT_SIZE];
    const int n = std::snprintf(text, sizeof text, "%ld\n", static_cast<long>(::getpid()));
    // For the technician's information only: a lock whose file could not be
    // written is held all the same.
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text, static_cast<size_t>(n), 0) != n) {
    }
}

}  // namespace

DirectoryLock::DirectoryLock(const char *path)
{
    bool writable = true;
    fd_ = open_retry(path, O_RDWR | O_CREAT | OPEN_FLAGS);
    if (fd_ < 0 && nothing_may_be_written(errno)) {
        // A lock file left by an earlier run in a directory this user may not
        // write to still locks, read-only.
        const int create_error = errno;
        writable = false;
        fd_ = open_retry(path, O_RDONLY | OPEN_FLAGS);
        if (fd_ < 0 && errno == ENOENT) {
            status_ = DirectoryLockStatus::not_writable;
            error_ = create_error;
            return;
        }
    }
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        error_ = EINVAL;
        ::close(fd_);
        fd_ = -1;
        return;
    }
    int r;
    do {
        r = ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        error_ = errno;
        if (errno == EWOULDBLOCK) {
            status_ = DirectoryLockStatus::busy;
            holder_pid_ = pid_written_in(fd_);
            if (holder_pid_ == 0)
                holder_pid_ = flock_holder_pid(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
        }
        ::close(fd_);
        fd_ = -1;
        return;
    }
    status_ = DirectoryLockStatus::held;
    if (!writable) return;
    if (st.st_nlink == 1) write_own_pid(fd_);
    else if (replace_linked_file(path)) write_own_pid(replacement_fd_);
}

DirectoryLock::~DirectoryLock()
{
    // Releases the locks.
    if (replacement_fd_ >= 0) ::close(replacement_fd_);
    if (fd_ >= 0) ::close(fd_);
}

bool DirectoryLock::replace_linked_file(const char *path)
{
    const std::string name = path;
    const size_t slash = name.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : slash == 0 ? "/" : name.substr(0, slash);
    std::string fresh;
    const int fd = create_temporary_file(directory, fresh);
    if (fd < 0) return false;
    int r;
    do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);  // a file nobody else knows yet
    } while (r != 0 && errno == EINTR);
    if (r != 0 || rename_file(fresh.c_str(), path) != 0) {
        ::unlink(fresh.c_str());
        ::close(fd);
        return false;
    }
    replacement_fd_ = fd;
    return true;
}

bool directory_lock_held_by_another(const char *path)
{
    const int fd = open_retry(path, O_RDONLY | OPEN_FLAGS);
    if (fd < 0) return false;
    struct stat st {};
    bool held = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        int r;
        do {
            r = ::flock(fd, LOCK_SH | LOCK_NB);
        } while (r != 0 && errno == EINTR);
        held = r != 0 && errno == EWOULDBLOCK;
    }
    ::close(fd);  // and with it the shared lock, if it was taken
    return held;
}
