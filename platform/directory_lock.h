// One mptupg per working directory. The backup and transfer files of a
// codeplug (orig_ext.img, new_ext.img), the temporary images and the service
// log all have fixed names in the current directory, so two upgrades there
// (two radios on two ports) would overwrite and delete each other's files.
//
// Principles of operation
// - The lock is flock(2) on the file "mptupg.lck" in the directory, taken
//   without waiting and held by the open descriptor until the object goes (or
//   the process ends, however it ends: the kernel releases it, so a killed
//   program leaves no stale lock). The file itself stays: removing it would
//   let a third program lock a new file while a second still waits on the old.
// - The holder writes its pid into the file, so that the next one can say who
//   has the directory; when the file holds none yet (the holder is between its
//   lock and its write), /proc/locks is asked.
// - The file is opened without following a symbolic link and without
//   blocking, and must be a regular file: a FIFO or a device of that name
//   neither hangs the program nor is written to.
// - A lock file that has another name too (a hard link to a file elsewhere)
//   is locked as it is, so that a program that opened it before still finds
//   the directory held, and then replaced by a new file of its own, locked
//   too, which gets the pid: nothing is ever written into the other file.
//   Both stay locked while the object lives.
// - A directory in which the file can neither be made nor opened because
//   nothing may be written there (read-only, or no write permission and no
//   file yet) gives not_writable: no program can write a codeplug file in it
//   either, so there is nothing to share; the caller goes on unlocked.
#ifndef PLATFORM_DIRECTORY_LOCK_H
#define PLATFORM_DIRECTORY_LOCK_H

constexpr const char *DIRECTORY_LOCK_FILE = "mptupg.lck";

enum class DirectoryLockStatus {
    held,          // this program has the directory
    busy,          // another program has it; holder_pid() names it when known
    not_writable,  // no lock file here and none can be made (see above)
    failed,        // the lock file is unusable; error() says why
};

class DirectoryLock {
public:
    // Takes the lock at once or not at all.
    explicit DirectoryLock(const char *path = DIRECTORY_LOCK_FILE);
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock &) = delete;
    DirectoryLock &operator=(const DirectoryLock &) = delete;

    DirectoryLockStatus status() const { return status_; }
    // busy: the pid of the program that holds the lock; 0 when not known.
    long holder_pid() const { return holder_pid_; }
    // failed: errno of the failure (ELOOP a symbolic link, EINVAL not a
    // regular file, EISDIR a directory, EACCES, ...).
    int error() const { return error_; }

private:
    // Puts a new lock file, locked, in place of a hard-linked one (fd_ stays
    // locked); false when it could not, which leaves the lock held all the same.
    bool replace_linked_file(const char *path);

    int fd_ = -1;
    int replacement_fd_ = -1;  // the new lock file in place of a hard-linked one
    DirectoryLockStatus status_ = DirectoryLockStatus::failed;
    long holder_pid_ = 0;
    int error_ = 0;
};

// true when a running mptupg holds the directory's lock. Only looks: makes
// no lock file where there is none (no mptupg has run here, so none holds
// it) and takes nothing, so that a program that merely has to stay out of an
// upgrade's way (mptcmd's sweep of temporary files) leaves no trace.
bool directory_lock_held_by_another(const char *path = DIRECTORY_LOCK_FILE);

#endif
