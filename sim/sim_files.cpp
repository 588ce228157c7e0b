/*
 * Opens files without waiting on a FIFO and hands back a descriptor only for a regular file.
 */
#include "sim/sim_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool sim_is_other_than_regular_file(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

int sim_open_regular_file(const std::string &path, int flags, mode_t mode)
{
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st {};
    // The check is made on the open descriptor, so it holds for the very file that will be used,
    // even if the path changes meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // Set after the close, which could overwrite errno.
        errno = EINVAL;
        return -1;
    }
    const int kept = ::fcntl(fd, F_GETFL);
    if (kept >= 0) ::fcntl(fd, F_SETFL, kept & ~O_NONBLOCK);
    return fd;
}
