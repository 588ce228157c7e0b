/*
 * Opens and reads files without waiting on a FIFO or accepting a device: the open does not block,
 * the type is checked, and only then is the descriptor made blocking again for the reads.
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
    // Checked on the descriptor, not the path, so that the answer is about the very file that was
    // opened.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    const int kept = ::fcntl(fd, F_GETFL);
    if (kept >= 0) ::fcntl(fd, F_SETFL, kept & ~O_NONBLOCK);
    return fd;
}

bool sim_read_text_file(const std::string &path, std::string &text)
{
    const int fd = sim_open_regular_file(path, O_RDONLY);
    if (fd < 0) return false;
    text.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            // close may overwrite the errno of the failed read, which the caller is promised.
            const int saved = errno;
            ::close(fd);
            errno = saved;
            return false;
        }
    }
    ::close(fd);
    return true;
}
