// Files, free space and temporary image names on POSIX.
// Nothing here runs a shell: the start-up clean-up walks the directory itself
// and deletes with unlink.
#include "platform/files.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

// Wraps POSIX file calls in layers: open_retrying yields a descriptor of 3 or more,
// only_regular_file and only_sole_regular_file_emptied turn away what must not be read or
// overwritten, and the transfer functions loop until the count is done. Durable writes build on
// these: a temporary file is created, written, synced, closed and only then renamed or linked to
// its final name. Names made by make_temporary_file and durable_write sit in a fixed table that a
// signal handler can walk, so they are entered after creation and dropped after removal. File-wide
// counters and fault settings let tests make chosen calls fail.
constexpr int FIRST_PRIVATE_FD = 3;              // above stdin, stdout, stderr
constexpr long TEMPORARY_NUMBERS = 100000;       // "TMP" + at most five digits
constexpr const char TEMPORARY_PREFIX[] = "TMP";
constexpr const char TEMPORARY_SUFFIX[] = ".$$$";
// The sizeof of an array counts its closing zero, hence the - 1: 3 for "TMP" and, below, 4 for
// ".$$$".
constexpr std::size_t PREFIX_LENGTH = sizeof TEMPORARY_PREFIX - 1;
constexpr std::size_t SUFFIX_LENGTH = sizeof TEMPORARY_SUFFIX - 1;
constexpr std::size_t MOST_MIDDLE_CHARACTERS = 5;  // the "?????" of the pattern

// While this is null, free_disk_space asks the file system.
int64_t (*free_space_source)() = nullptr;
// Goes up with each create_temporary call, so that successive calls in one process start their
// search at different numbers.
long temporary_counter = 0;

// The test seam for disk faults (set_write_fault_for_tests).
long writes_done = 0;
// An absolute value of writes_done, not a countdown: the write that brings the counter to this
// number fails, and so do the later ones.
long failing_from_write = 0;  // 0: none
int write_fault_error = 0;
long reads_done = 0;
long failing_from_read = 0;  // 0: none
int read_fault_error = 0;
int64_t bytes_read = 0;
int sync_fault_error = 0;  // 0: none

// The read fault of the tests: true, with errno set, when this read fails.
bool read_faulted()
{
    // The increment stands first so that reads are counted even with no fault set;
    // set_read_fault_for_tests places its threshold relative to that count.
    if (++reads_done < failing_from_read || failing_from_read <= 0) return false;
    errno = read_fault_error;
    return true;
}
int create_fault_error = 0;

bool create_faulted()
{
    if (create_fault_error == 0) return false;
    errno = create_fault_error;
    return true;
}

// The temporary files this program made and has not removed, kept in plain
// arrays so that a signal handler can remove them.
constexpr int TEMPORARY_SLOTS = 32;
// Room for the closing zero included, so the longest path that fits has 511 characters.
constexpr size_t TEMPORARY_PATH_ROOM = 512;
char temporary_paths[TEMPORARY_SLOTS][TEMPORARY_PATH_ROOM];
// volatile sig_atomic_t is the type a signal handler may share with the code it interrupts; 1
// marks a slot whose path is valid, 0 a free one.
volatile sig_atomic_t temporary_in_use[TEMPORARY_SLOTS];

// Enters path in the first free slot. A path of 512 characters or more, or one that comes while
// all 32 slots are taken, is not entered, and remove_temporary_files_now then does not know of it.
void remember_temporary(const std::string &path)
{
    if (path.size() >= TEMPORARY_PATH_ROOM) return;
    for (int i = 0; i < TEMPORARY_SLOTS; ++i) {
        if (temporary_in_use[i]) continue;
        // The path goes in before the slot is marked, because the handler unlinks whatever a
        // marked slot holds.
        std::memcpy(temporary_paths[i], path.c_str(), path.size() + 1);
        temporary_in_use[i] = 1;
        return;
    }
}

// Matches by exact text, so path must be spelled as it was when remembered: "./TMP5.$$$" does not
// free the slot of "TMP5.$$$". An unknown path changes nothing.
void forget_temporary(const char *path)
{
    for (int i = 0; i < TEMPORARY_SLOTS; ++i)
        if (temporary_in_use[i] && std::strcmp(temporary_paths[i], path) == 0) temporary_in_use[i] = 0;
}

int64_t file_system_free_space()
{
    struct statvfs fs {};
    if (statvfs(".", &fs) != 0) return 0;
    // f_bavail counts the blocks open to unprivileged users in units of f_frsize: 1000 blocks of
    // 4096 give 4096000 bytes. Both are widened first so that the product is formed in 64 bits.
    return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
}

// Folds only A to Z, independent of the locale; other bytes pass unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Reads length characters of both strings without looking for a closing zero, so the caller checks
// the lengths first, as is_leftover_temporary_name does.
bool same_ignoring_case(const char *text, const char *pattern, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        if (lower(text[i]) != lower(pattern[i])) return false;
    return true;
}

}  // namespace

namespace {

// Shared by the opens in this code. O_CLOEXEC keeps the descriptor from programs started later,
// and an open cut by a signal is repeated. mode matters only with O_CREAT.
int open_retrying(const char *path, int flags, mode_t mode = 0)
{
    if (path == nullptr) return -1;
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 || fd >= FIRST_PRIVATE_FD) return fd;
    // stdin, stdout or stderr was closed: move the file above them, so that 0
    // can keep meaning "no file open".
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, FIRST_PRIVATE_FD);
    ::close(fd);
    return moved < 0 ? -1 : moved;
}

}  // namespace

namespace {

// Shared by file_status and file_status_of, so that a status taken by path and one taken from a
// descriptor can be compared field by field.
void take_status(const struct stat &st, FileStatus &status)
{
    status.size = static_cast<int64_t>(st.st_size);
    status.modification_time = static_cast<int64_t>(st.st_mtime);
    status.device = static_cast<uint64_t>(st.st_dev);
    status.inode = static_cast<uint64_t>(st.st_ino);
    // Seconds and nanoseconds join into one number: 2 s and 5 ns give 2000000005. The cast comes
    // first so that the multiplication is done in 64 bits.
    status.change_time_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

}  // namespace

// Uses stat, so a symbolic link gives the status of its target. On failure status keeps its old
// contents.
bool file_status(const char *path, FileStatus &status)
{
    struct stat st {};
    if (path == nullptr || ::stat(path, &st) != 0) return false;
    take_status(st, status);
    return true;
}

bool file_status_of(int fd, FileStatus &status)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    take_status(st, status);
    return true;
}

bool same_unchanged_file(const FileStatus &a, const FileStatus &b)
{
    return a.size == b.size && a.modification_time == b.modification_time && a.device == b.device &&
           a.inode == b.inode && a.change_time_ns == b.change_time_ns;
}

namespace {

// Keeps fd when it is open on a regular file, with O_NONBLOCK (which only
// served to keep the open of a FIFO or a device from waiting) cleared again;
// else closes it and gives -1 with errno EISDIR for a directory, EINVAL for
// anything else.
int only_regular_file(int fd)
{
    if (fd < 0) {
        // The open of a FIFO for writing with nobody reading it.
        if (errno == ENXIO) errno = EINVAL;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // Set after the close, which could change errno. When fstat itself failed, st is still all
        // zero, S_ISDIR is false and the error becomes EINVAL.
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // The flags are read first and written back less one bit, so that the other status flags stay
    // as they were.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

}  // namespace

int open_file_for_reading(const char *path)
{
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait here, before
    // only_regular_file could refuse it.
    return only_regular_file(open_retrying(path, O_RDONLY | O_NONBLOCK));
}

FILE *open_text_file_for_reading(const char *path)
{
    const int fd = open_file_for_reading(path);
    if (fd < 0) return nullptr;
    FILE *stream = ::fdopen(fd, "r");
    // A successful fdopen makes the stream the owner, and fclose then closes fd; after a failure
    // fd still belongs to this function.
    if (stream == nullptr) ::close(fd);
    return stream;
}

// Zeroing the caller's variable makes a second call harmless, and keeps a number the system may
// since have given to another file from being closed.
void close_file(int &fd)
{
    if (fd > 0) ::close(fd);
    fd = 0;
}


namespace {

// only_regular_file for a file about to be written from its start: one with
// another name (a hard link) is closed untouched with EMLINK, else emptied.
// The open itself takes no O_TRUNC, so that nothing changes before this look.
int only_sole_regular_file_emptied(int fd)
{
    fd = only_regular_file(fd);
    if (fd < 0) return -1;
    struct stat st {};
    int error = 0;
    // The chain stops at its first failure, so the truncation is reached only after the link count
    // proved to be 1. Both looks use the open descriptor, so they concern the very file that is
    // emptied, even if its name is changed meanwhile.
    if (::fstat(fd, &st) != 0) error = errno;
    else if (st.st_nlink != 1) error = EMLINK;
    else if (st.st_size != 0 && ::ftruncate(fd, 0) != 0) error = errno;
    if (error == 0) return fd;
    ::close(fd);
    // The error was held in a local because close may overwrite errno.
    errno = error;
    return -1;
}

}  // namespace

int open_file_for_writing(const char *path)
{
    if (create_faulted()) return -1;
    // O_NOFOLLOW makes a symbolic link as the last component fail with ELOOP; links in earlier
    // components are still followed. The umask may take bits off 0644.
    return only_sole_regular_file_emptied(open_retrying(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0644));
}

// Without O_CREAT a missing file is an error (ENOENT). The create fault of the tests does not
// apply here, since nothing is created.
int open_existing_file_for_writing(const char *path)
{
    return only_sole_regular_file_emptied(open_retrying(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK));
}

// pread leaves the descriptor's own offset alone, so calls may come in any order. For n = 10, a
// first transfer of 6 leads to a second of 4 at offset + 6. The call counts as one read for the
// test fault, however many transfers it takes.
long read_file_at(int fd, void *buffer, size_t n, int64_t offset)
{
    auto *bytes = static_cast<unsigned char *>(buffer);
    size_t total = 0;
    if (read_faulted()) return -1;
    while (total < n) {
        const ssize_t got = ::pread(fd, bytes + total, n - total, static_cast<off_t>(offset + static_cast<int64_t>(total)));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        total += static_cast<size_t>(got);
    }
    // Reached only without an error: bytes transferred before a failing pread are not counted.
    bytes_read += static_cast<int64_t>(total);
    return static_cast<long>(total);
}

ExactRead read_exact_size_file(const char *path, void *buffer, size_t n)
{
    FileHandle file(open_file_for_reading(path));
    if (!file.is_open()) return ExactRead::not_opened;
    FileStatus status;
    // The size comes from the open descriptor, so it belongs to the file that is then read, even
    // if path is given to another one in between.
    if (!file_status_of(file.fd(), status)) return ExactRead::failed;
    if (status.size != static_cast<int64_t>(n)) return ExactRead::wrong_size;
    // A file that shrank after the size check gives a count below n, and so failed.
    return read_file_at(file.fd(), buffer, n, 0) == static_cast<long>(n) ? ExactRead::read : ExactRead::failed;
}

// text keeps its old contents when the open fails; after a read error it holds the part read so
// far.
bool read_whole_file(const char *path, std::string &text)
{
    FileHandle file(open_file_for_reading(path));
    if (!file.is_open()) return false;
    text.clear();
    char buffer[8192];
    for (int64_t offset = 0;;) {
        const long n = read_file_at(file.fd(), buffer, sizeof buffer, offset);
        if (n < 0) return false;
        // Only an empty read ends the loop: a file of 10000 bytes takes three calls, giving 8192,
        // 1808 and 0. Each counts towards the read fault.
        if (n == 0) return true;
        text.append(buffer, static_cast<size_t>(n));
        offset += n;
    }
}

int write_file_at(int fd, const void *buffer, size_t n, int64_t offset)
{
    // The counter goes up for failing calls too, which is why every write after the threshold also
    // fails. One call counts once, however many pwrite calls it needs.
    if (++writes_done >= failing_from_write && failing_from_write > 0) {
        errno = write_fault_error;
        return -1;
    }
    const auto *bytes = static_cast<const unsigned char *>(buffer);
    size_t total = 0;
    while (total < n) {
        const ssize_t put = ::pwrite(fd, bytes + total, n - total, static_cast<off_t>(offset + static_cast<int64_t>(total)));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // A pwrite that takes nothing sets no errno; without an error here the loop could go
            // on forever. Bytes already written stay in the file.
            if (put == 0) errno = ENOSPC;
            return -1;
        }
        total += static_cast<size_t>(put);
    }
    return 0;
}

// Uses write, not pwrite, because a pipe or terminal cannot seek. These writes neither count in
// writes_done nor meet the write fault.
int write_to_stream(int fd, const void *buffer, size_t n)
{
    const auto *bytes = static_cast<const unsigned char *>(buffer);
    size_t total = 0;
    while (total < n) {
        const ssize_t put = ::write(fd, bytes + total, n - total);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = EIO;
            return -1;
        }
        total += static_cast<size_t>(put);
    }
    return 0;
}

int sync_file(int fd)
{
    if (sync_fault_error != 0) {
        errno = sync_fault_error;
        return -1;
    }
    int result;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : -1;
}

int sync_directory(const char *path)
{
    // A directory can be opened only for reading, which is enough for fsync; O_DIRECTORY refuses
    // other kinds of file.
    const int fd = open_retrying(path, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return -1;
    const int result = sync_file(fd);
    ::close(fd);
    return result;
}

int rename_file(const char *from, const char *to)
{
    if (from == nullptr || to == nullptr) return -1;
    return ::rename(from, to) == 0 ? 0 : -1;
}

// Closes the descriptor held before taking the new one, so fd must not be the one already held.
// With the default -1 it just closes, as the destructor does.
void FileHandle::reset(int fd)
{
    if (fd_ > 0) ::close(fd_);
    fd_ = fd;
}

// After this the destructor closes nothing. durable_write relies on it to call close itself and
// see the result.
int FileHandle::release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

int64_t free_disk_space() { return free_space_source != nullptr ? free_space_source() : file_system_free_space(); }

void set_free_space_source(int64_t (*source)()) { free_space_source = source; }

namespace {

// Creates "TMP<number>.$$$" with O_EXCL in directory (empty: the current one)
// and returns its descriptor, open for writing, and its path.
int create_temporary(const std::string &directory, std::string &path)
{
    // Start from a number of this process so that two programs in one directory
    // rarely collide; O_EXCL settles it when they do.
    if (create_faulted()) return -1;
    // Process 1234 starts at 1234 * 7 + 0 = 8638 on its first call and at 8639 on its second. The
    // remainder keeps the number within five digits, as the name pattern of the clean-up needs.
    const long start = (static_cast<long>(::getpid()) * 7 + temporary_counter++) % TEMPORARY_NUMBERS;
    for (long tried = 0; tried < TEMPORARY_NUMBERS; ++tried) {
        const long number = (start + tried) % TEMPORARY_NUMBERS;
        // Space for 14 characters: the longest name, "TMP99999.$$$", takes 12 and its closing zero
        // one more.
        char name[sizeof TEMPORARY_PREFIX + 5 + sizeof TEMPORARY_SUFFIX];
        std::snprintf(name, sizeof name, "%s%ld%s", TEMPORARY_PREFIX, number, TEMPORARY_SUFFIX);
        const std::string candidate = directory.empty() ? std::string(name) : directory + "/" + name;
        const int fd = open_retrying(candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
        if (fd >= 0) {
            path = candidate;
            return fd;
        }
        // Only a taken name is worth another number; an error such as EACCES would meet each
        // candidate alike. The loop wraps past 99999 to 0 and ends after trying each number once.
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// "a/b" gives "a", "/b" gives "/" and "b" gives "", which create_temporary takes as the current
// directory. Callers that open the result turn "" into "." first.
std::string directory_of(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    if (slash == nullptr) return std::string();
    if (slash == path) return std::string("/");
    return std::string(path, static_cast<size_t>(slash - path));
}

}  // namespace

// Unlike make_temporary_file, this does not enter the path in the table, so
// remove_temporary_files_now leaves the file alone.
int create_temporary_file(const std::string &directory, std::string &path)
{
    return create_temporary(directory, path);
}

int make_temporary_file(std::string &name)
{
    const int fd = create_temporary(std::string(), name);
    if (fd < 0) return -1;
    ::close(fd);
    // Entered only once the file exists, so the handler does not unlink a name this program failed
    // to create.
    remember_temporary(name);
    return 0;
}

// Works with write alone, which POSIX allows in a signal handler, and moves text and length on
// after each partial write.
void write_all_signal_safe(int fd, const char *text, size_t length)
{
    while (length > 0) {
        const ssize_t r = ::write(fd, text, length);
        if (r > 0) {
            text += r;
            length -= static_cast<size_t>(r);
        } else if (!(r < 0 && errno == EINTR)) {
            return;
        }
    }
}

// Calls only unlink and touches only static arrays: no allocation and no lock that the interrupted
// code might hold.
void remove_temporary_files_now()
{
    for (int i = 0; i < TEMPORARY_SLOTS; ++i) {
        if (!temporary_in_use[i]) continue;
        ::unlink(temporary_paths[i]);
        temporary_in_use[i] = 0;
    }
}

bool exists_and_is_not_regular_file(const char *path)
{
    struct stat st {};
    if (path == nullptr || ::stat(path, &st) != 0 || S_ISREG(st.st_mode)) return false;
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return true;
}

namespace {

// Writes a temporary file beside path, forces it to disk and gives it the
// name path: by rename (replacing) or by link (only a new name).
int durable_write(const char *path, const void *data, size_t n, bool replace)
{
    // The order is the guarantee: write, sync, close, name, sync the directory. Each step runs
    // only while result is 0, so the first failure decides the code returned and path gets its new
    // contents only once they are on disk.
    if (path == nullptr) return DURABLE_CREATE_FAILED;
    // The rename would put the file in place of a device or a FIFO (as root,
    // /dev/null itself).
    if (exists_and_is_not_regular_file(path)) return DURABLE_CREATE_FAILED;
    const std::string directory = directory_of(path);
    std::string temporary;
    // The temporary file lies in the directory of path because rename and link work only within
    // one file system.
    FileHandle file(create_temporary(directory, temporary));
    if (!file.is_open()) return DURABLE_CREATE_FAILED;
    remember_temporary(temporary);
    int result = 0;
    if (write_file_at(file.fd(), data, n, 0) != 0 || sync_file(file.fd()) != 0) result = DURABLE_WRITE_FAILED;
    const int fd = file.release();
    // Closed by hand because close can report a late write error, which the destructor would drop.
    if (::close(fd) != 0 && result == 0) result = DURABLE_WRITE_FAILED;
    if (result == 0 && replace && rename_file(temporary.c_str(), path) != 0) result = DURABLE_CREATE_FAILED;
    // link fails with EEXIST when the name is taken, so the check and the naming are one step; a
    // separate look beforehand would leave a gap for another program.
    if (result == 0 && !replace && ::link(temporary.c_str(), path) != 0)
        result = errno == EEXIST ? DURABLE_NAME_TAKEN : DURABLE_CREATE_FAILED;
    if (result == 0 && sync_directory(directory.empty() ? "." : directory.c_str()) != 0) result = DURABLE_WRITE_FAILED;
    // After a link the file has two names, so the temporary one goes even on success; otherwise
    // open_file_for_writing would later refuse the file with EMLINK.
    if (result != 0 || !replace) {
        const int saved = errno;
        ::unlink(temporary.c_str());  // gone already after a rename, which is fine
        errno = saved;
    }
    // Comes after the unlink: a signal between the two finds the slot still marked and merely
    // tries a name that is gone.
    forget_temporary(temporary.c_str());
    return result;
}

}  // namespace

int write_file_durably(const char *path, const void *data, size_t n)
{
    return durable_write(path, data, n, true);
}

int write_new_file_durably(const char *path, const void *data, size_t n)
{
    return durable_write(path, data, n, false);
}

int make_directory(const char *path)
{
    if (path == nullptr) return -1;
    if (::mkdir(path, 0755) != 0) {
        if (errno != EEXIST) return -1;
        struct stat st {};
        // lstat, so a symbolic link of that name counts as taken (ENOTDIR) even if it points to a
        // directory. An existing directory is accepted without a sync.
        if (::lstat(path, &st) != 0) return -1;
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return -1;
        }
        return 0;
    }
    const std::string parent = directory_of(path);
    // A new directory is an entry in its parent, so the parent is what has to be synced.
    return sync_directory(parent.empty() ? "." : parent.c_str());
}

bool list_regular_files(const char *directory, std::vector<std::string> &names)
{
    names.clear();
    DIR *listing = directory != nullptr ? ::opendir(directory) : nullptr;
    if (listing == nullptr) return false;
    const std::string prefix = std::string(directory) + "/";
    while (const struct dirent *entry = ::readdir(listing)) {
        struct stat st {};
        // The directory is put in front because lstat resolves relative paths from the current
        // directory; names receives the bare name. An entry that vanished since readdir is
        // skipped.
        if (::lstat((prefix + entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    return true;
}

bool is_leftover_temporary_name(const char *name)
{
    if (name == nullptr) return false;
    std::size_t length = 0;
    while (name[length] != '\0') ++length;
    // Allows 7 to 12 characters: "TMP.$$$" with nothing in the middle up to "TMP12345.$$$". The
    // lower bound also keeps the prefix and suffix comparisons inside the name.
    if (length < PREFIX_LENGTH + SUFFIX_LENGTH || length > PREFIX_LENGTH + MOST_MIDDLE_CHARACTERS + SUFFIX_LENGTH)
        return false;
    if (!same_ignoring_case(name, TEMPORARY_PREFIX, PREFIX_LENGTH)) return false;
    if (!same_ignoring_case(name + length - SUFFIX_LENGTH, TEMPORARY_SUFFIX, SUFFIX_LENGTH)) return false;
    // A DOS name has one dot, before its extension: "tmp.x.$$$" is no such name.
    for (std::size_t i = PREFIX_LENGTH; i < length - SUFFIX_LENGTH; ++i)
        if (name[i] == '.') return false;
    return true;
}

int remove_leftover_temporary_files()
{
    DIR *directory = ::opendir(".");
    if (directory == nullptr) return 0;
    // Names are gathered before any is deleted, since removing entries during a readdir walk
    // leaves it open which ones are still returned.
    std::vector<std::string> names;
    while (const struct dirent *entry = ::readdir(directory))
        if (is_leftover_temporary_name(entry->d_name)) names.emplace_back(entry->d_name);
    ::closedir(directory);

    int removed = 0;
    for (const std::string &name : names) {
        // lstat: a link is not followed, and a directory is left alone.
        struct stat st {};
        if (::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(name.c_str()) == 0) ++removed;
    }
    return removed;
}

int remove_leftover_temporary_files_in(const char *directory)
{
    // The directory itself is not followed either: a link of its name may
    // point anywhere.
    const int fd = directory != nullptr ? open_retrying(directory, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0) : -1;
    if (fd < 0) return 0;
    DIR *listing = ::fdopendir(fd);
    if (listing == nullptr) {
        ::close(fd);
        return 0;
    }
    // From here listing owns fd, and the checks and deletions below go through fd. They stay in
    // the directory that was opened even if its name is moved, and closedir must wait until they
    // are done.
    std::vector<std::string> names;
    while (const struct dirent *entry = ::readdir(listing))
        if (is_leftover_temporary_name(entry->d_name)) names.emplace_back(entry->d_name);
    int removed = 0;
    for (const std::string &name : names) {
        struct stat st {};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            ::unlinkat(fd, name.c_str(), 0) == 0)
            ++removed;
    }
    ::closedir(listing);  // closes fd
    return removed;
}

bool directory_accepts_new_files() { return directory_accepts_new_files_in(""); }

bool directory_accepts_new_files_in(const char *directory)
{
    std::string probe;
    // A null directory counts as the current one. The probe is a real creation, so permissions, a
    // read-only file system and the create fault of the tests all show up in it.
    const int fd = create_temporary(directory != nullptr ? directory : "", probe);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

const char *file_error_text(int error)
{
    switch (error) {
    case EINVAL: return "not a regular file";
    case ELOOP: return "a symbolic link";
    case EMLINK: return "a hard link to a file elsewhere";
    // strerror may reuse its buffer, so the text should be used or copied before the next call.
    default: return std::strerror(error);
    }
}

std::string current_directory()
{
    char path[PATH_MAX];
    return ::getcwd(path, sizeof path) != nullptr ? std::string(path) : std::string();
}

bool look_at_path(const char *path, PathFacts &facts)
{
    // Reset before any return, so a caller never sees facts left from an earlier path.
    facts = PathFacts();
    struct stat st {};
    if (path == nullptr) return false;
    // Only ENOENT counts as an answer; other errors, such as EACCES on a parent directory, give
    // false.
    if (::lstat(path, &st) != 0) return errno == ENOENT;
    facts.links = static_cast<uint64_t>(st.st_nlink);
    facts.kind = S_ISREG(st.st_mode)    ? PathKind::regular_file
                 : S_ISDIR(st.st_mode)  ? PathKind::directory
                 : S_ISLNK(st.st_mode)  ? PathKind::symbolic_link
                 : S_ISFIFO(st.st_mode) ? PathKind::fifo
                                        : PathKind::other;
    return true;
}

int remove_file(const char *path)
{
    if (path == nullptr) return -1;
    const int result = ::unlink(path) == 0 ? 0 : -1;
    // ENOENT also frees the slot because the file is gone. After another error the slot stays
    // marked, so that remove_temporary_files_now tries again.
    if (result == 0 || errno == ENOENT) forget_temporary(path);
    return result;
}

// Leaves the table as it is, so a remembered path keeps its slot.
void remove_file_signal_safe(const char *path) { ::unlink(path); }

void set_write_fault_for_tests(long nth_write, int error)
{
    // With 7 writes done, nth_write = 1 sets the threshold to 8, the next write, and 3 sets it to
    // 10. Zero or less clears the fault, while the count goes on.
    failing_from_write = nth_write > 0 ? writes_done + nth_write : 0;
    write_fault_error = error;
}

void set_create_fault_for_tests(int error) { create_fault_error = error; }

long file_writes_for_tests() { return writes_done; }

void set_read_fault_for_tests(long nth_read, int error)
{
    failing_from_read = nth_read > 0 ? reads_done + nth_read : 0;
    read_fault_error = error;
}

int64_t file_bytes_read_for_tests() { return bytes_read; }

void set_sync_fault_for_tests(int error) { sync_fault_error = error; }

bool current_drive_is_floppy() { return false; }
