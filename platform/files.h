// Files, free space, temporary image names and the clock, as the image table,
// the packed-file check and the backup files use them. Every path is relative to
// the current directory unless given otherwise. Nothing here runs a shell.
#ifndef PLATFORM_FILES_H
#define PLATFORM_FILES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct FileStatus {
    int64_t size = 0;
    int64_t modification_time = 0;  // seconds since 1 January 1970
    // Which file it is, and when it last changed in any way (nanoseconds; a
    // copy that keeps the modification time, or a touch, cannot set this
    // back): equal in all of these, two statuses name the same unchanged file.
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t change_time_ns = 0;
};
bool same_unchanged_file(const FileStatus &a, const FileStatus &b);

// true when the file exists and its status could be read.
bool file_status(const char *path, FileStatus &status);
// The same for a file already open.
bool file_status_of(int fd, FileStatus &status);

// Every open below takes only a regular file: a FIFO, a device or a directory
// of the name is refused at once (errno EINVAL, or EISDIR), never waited on.
//
// Opens a regular file for binary reading; the descriptor is never 0, 1 or 2,
// so that 0 can mean "no file open" in the image entries. Returns -1 on
// failure.
int open_file_for_reading(const char *path);
// The same for a text file read line by line; nullptr on failure.
FILE *open_text_file_for_reading(const char *path);
void close_file(int &fd);  // closes when open, then sets fd to 0

// Opens for binary writing, creating the file or emptying it, never following
// a symbolic link at the last component (ELOOP). A file that has another name
// too (a hard link: EMLINK) is refused before anything in it changes: what is
// written here would land in that file as well. Returns -1 on failure.
int open_file_for_writing(const char *path);
// Opens an existing file for writing and empties it (a temporary file made by
// make_temporary_file); never creates one, and refuses what the open above
// refuses. Returns -1 on failure.
int open_existing_file_for_writing(const char *path);

// One retry policy for every transfer: a call cut by a signal is repeated and a
// short transfer goes on until the count is done.
// Reads up to n bytes at offset: the count read (short only at the end of the
// file), or -1 on an error.
long read_file_at(int fd, void *buffer, size_t n, int64_t offset);
// The whole of a small file (a trace, an archived codeplug) into text; false
// when it cannot be opened or read.
bool read_whole_file(const char *path, std::string &text);
// Writes exactly n bytes at offset: 0, or -1 (errno kept) when not all went.
int write_file_at(int fd, const void *buffer, size_t n, int64_t offset);

// A memory image read whole from a regular file that must be exactly n bytes
// long (its size taken from the open file):
//   read        all n bytes are in buffer
//   not_opened  no such file, or it does not open (errno kept): buffer untouched
//   wrong_size  the file is not n bytes long: buffer untouched
//   failed      a read error, or the file shrank while read: buffer may hold
//               part of it
enum class ExactRead { read, not_opened, wrong_size, failed };
ExactRead read_exact_size_file(const char *path, void *buffer, size_t n);

// Writes exactly n bytes to a descriptor that has no offset (standard output: a
// pipe or a terminal as well as a file): 0, or -1 with errno kept.
int write_to_stream(int fd, const void *buffer, size_t n);

// Forces the file's data to stable storage: 0 or -1.
int sync_file(int fd);
// Forces a directory's entries (a rename into it) to stable storage: 0 or -1.
int sync_directory(const char *path);
// Renames within one file system, replacing the target: 0 or -1.
int rename_file(const char *from, const char *to);

// A descriptor owned for one operation: closed when it goes out of scope.
class FileHandle {
public:
    explicit FileHandle(int fd = -1) : fd_(fd) {}
    ~FileHandle() { reset(); }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    bool is_open() const { return fd_ > 0; }
    int fd() const { return fd_; }
    void reset(int fd = -1);
    // Hands the descriptor over; the handle owns none afterwards.
    int release();
private:
    int fd_;
};

// Bytes free for an ordinary user in the file system of the current directory;
// 0 when it cannot be told. Tests may replace the source.
int64_t free_disk_space();
void set_free_space_source(int64_t (*source)());  // nullptr: the real file system

// Creates a new, empty file "TMP<number>.$$$" in the current directory with
// O_EXCL, and returns its name in name. Returns 0, or -1 when none could be made.
int make_temporary_file(std::string &name);

// Writes a whole file so that path never names a half-written one: the bytes go
// to a new "TMP<number>.$$$" (O_EXCL) beside path, are forced to stable storage,
// the file is renamed to path, replacing any file of that name, and the
// directory is forced too. 0, DURABLE_CREATE_FAILED (the temporary file or the
// rename, or a path that names something other than a regular file, which is
// never replaced) or DURABLE_WRITE_FAILED (writing or syncing), errno kept;
// after a failure no temporary file is left, and path is as it was unless only
// the directory could not be forced.
constexpr int DURABLE_CREATE_FAILED = -1;
constexpr int DURABLE_WRITE_FAILED = -2;
int write_file_durably(const char *path, const void *data, size_t n);
// true when path (a symbolic link followed) names a directory, a device, a
// FIFO or a socket, with errno set to EISDIR or EINVAL; false when it names a
// regular file or nothing.
bool exists_and_is_not_regular_file(const char *path);

// write_file_durably for a file that must be new: path is linked to the finished
// temporary file only if no file of that name exists, so that nothing is ever
// replaced. DURABLE_NAME_TAKEN when one does (nothing changed).
constexpr int DURABLE_NAME_TAKEN = -3;
int write_new_file_durably(const char *path, const void *data, size_t n);

// Makes a directory (mode 0755) unless there is one of that name, and forces
// its entry in the parent to stable storage: 0, or -1 (errno kept; ENOTDIR
// when the name is taken by something else).
int make_directory(const char *path);
// The names of the regular files in a directory (symbolic links and
// subdirectories left out); false, with errno, when it cannot be read.
bool list_regular_files(const char *directory, std::vector<std::string> &names);

// Removes every temporary file this program made (make_temporary_file,
// write_file_durably) and has not removed yet. Safe in a signal handler.
void remove_temporary_files_now();

// Writes all of text to fd, again after a signal cut a write short; gives up
// at another error. Safe in a signal handler.
void write_all_signal_safe(int fd, const char *text, size_t length);

// true when a file name matches "tmp?????.$$$" ignoring case: "tmp", up to five
// characters other than '.', ".$$$".
bool is_leftover_temporary_name(const char *name);
// Removes every regular file of the current directory whose name matches (not a
// directory, not the target of a symbolic link); returns the number removed.
int remove_leftover_temporary_files();
// The same in a directory of the current one (the archive, whose files are
// written under temporary names first), never through a symbolic link, and
// only files of those names: nothing else in it is touched.
int remove_leftover_temporary_files_in(const char *directory);

// true when a new file can be made in the current directory (one is made with
// O_EXCL and removed at once); else false with errno set (EACCES, EROFS, ...).
bool directory_accepts_new_files();

// The words for an errno left by the functions above, where EINVAL means that
// the path names something other than a regular file (a directory, a FIFO, a
// device), ELOOP a symbolic link and EMLINK a file with another name.
const char *file_error_text(int error);

// What a name of a directory is, the name itself looked at (a symbolic link
// is not followed), for checks made before a file is needed.
enum class PathKind { none, regular_file, directory, symbolic_link, fifo, other };
struct PathFacts {
    PathKind kind = PathKind::none;
    uint64_t links = 0;  // names the file has (a regular file: 1 unless hard-linked)
};
// false, with errno, when the name exists but cannot be looked at; a name
// that does not exist gives true and PathKind::none.
bool look_at_path(const char *path, PathFacts &facts);
// The absolute path of the current directory; "" when it cannot be had.
std::string current_directory();
// directory_accepts_new_files for another directory than the current one.
bool directory_accepts_new_files_in(const char *directory);
// Creates a new, empty "TMP<number>.$$$" (O_EXCL) in directory ("": the
// current one) and returns its descriptor, open for writing, with its path in
// path; -1 when none could be made. The caller renames or removes it; one left
// by a killed program is removed by the start-up clean-up.
int create_temporary_file(const std::string &directory, std::string &path);

// Removes one file (never a directory); 0 on success, -1 otherwise.
int remove_file(const char *path);
// The same in a signal handler: nothing else is done, and nothing reported.
void remove_file_signal_safe(const char *path);

// A narrow seam for tests of disk faults. Writes to files (write_file_at, and
// so the durable writes) are counted; with a write fault set, the nth write
// from then on (1: the next) and every one after it fail with error, as on a
// disk that is full; 0 clears it. With a create fault set, every new file
// (open_file_for_writing, temporary files) fails to open with its error, as in
// a directory that cannot be written; 0 clears it.
void set_write_fault_for_tests(long nth_write, int error);
void set_create_fault_for_tests(int error);
long file_writes_for_tests();
// The same for reads (read_file_at): with a read fault set, the nth read from
// then on (1: the next) and every one after it fail with error, as on a
// failing disk; 0 clears it. The bytes read so far, all files together.
void set_read_fault_for_tests(long nth_read, int error);
int64_t file_bytes_read_for_tests();
// With a sync fault set, every sync_file fails with error (the disk took the
// bytes but cannot confirm them); 0 clears it.
void set_sync_fault_for_tests(int error);

// A DOS program paused for floppy drives; a POSIX directory has no drive letter.
bool current_drive_is_floppy();

#endif
