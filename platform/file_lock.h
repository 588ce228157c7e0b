// A file held locked by this process while one job uses it, so that a second
// process of the same directory that wants the same file is turned away
// instead of sharing it: a station's transfer file of one port, or the claim
// of one radio serial number while that radio is being upgraded.
//
// Principles of operation
// - flock(LOCK_EX|LOCK_NB) on the file at path, created when missing (mode
//   0644), opened without following a symbolic link and without blocking; it
//   must be a regular file.
// - After the lock is taken the path must still name the locked file: a holder
//   that removed it between our open and our lock has left us an unlinked
//   file, so the open is made again (a few times).
// - release(remove = true) removes the file while it is still locked and only
//   then lets go, so no other process can be left holding a lock on a file
//   that no longer has the name. The kernel lets go of a lock whenever the
//   process ends, however it ends: a killed program leaves no stale claim.
#ifndef PLATFORM_FILE_LOCK_H
#define PLATFORM_FILE_LOCK_H

#include <string>

enum class FileLockStatus {
    held,    // this process has the file
    busy,    // another process holds it
    failed,  // it could not be made or opened, or is no regular file; error() says why
};

class HeldFileLock {
public:
    HeldFileLock() = default;
    ~HeldFileLock() { release(false); }
    HeldFileLock(const HeldFileLock &) = delete;
    HeldFileLock &operator=(const HeldFileLock &) = delete;

    // Takes the lock at once or not at all (letting go of one held before).
    FileLockStatus take(const std::string &path);
    // Lets go; with remove, the file is removed first. Nothing when none is held.
    void release(bool remove);

    // Empties the locked file: true when done.
    bool empty_file();

    bool held() const { return fd_ >= 0; }
    int fd() const { return fd_; }  // the locked file, open for reading and writing
    int error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
    std::string path_;
};

// The path with every symbolic link and "." or ".." resolved; "" when it leads
// nowhere.
std::string resolved_path(const std::string &path);

#endif
