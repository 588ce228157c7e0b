#include "platform/lock_holders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using Directory = std::unique_ptr<DIR, int (*)(DIR *)>;

// A directory entry that is a decimal number (a pid, a descriptor); -1 otherwise.
long number_of(const char *name)
{
    if (*name < '0' || *name > '9') return -1;
    char *end = nullptr;
    const long n = std::strtol(name, &end, 10);
    return *end == '\0' ? n : -1;
}

// One line of /proc/locks:
//   "1: FLOCK  ADVISORY  WRITE 5735 fe:00:10954226 0 EOF"
// (a waiter's line has "->" after the number). The pid of a granted flock
// lock on device:inode, else 0. The kernel writes the device's major and
// minor in hexadecimal and the inode in decimal.
long holder_in_line(const char *line, unsigned wanted_major, unsigned wanted_minor, unsigned long long wanted_inode)
{
    char kind[16], mode[16], access[16];
    long pid = 0;
    unsigned major_number = 0, minor_number = 0;
    unsigned long long inode = 0;
    int id = 0;
    if (std::sscanf(line, "%d: %15s %15s %15s %ld %x:%x:%llu", &id, kind, mode, access, &pid, &major_number,
                    &minor_number, &inode) != 8)
        return 0;  // a waiter's line ("->") does not scan: only holders count
    if (std::strcmp(kind, "FLOCK") != 0) return 0;
    if (major_number != wanted_major || minor_number != wanted_minor || inode != wanted_inode) return 0;
    return pid > 0 ? pid : 0;
}

// The character device a descriptor of a process leads to; false for
// anything else, or when the process may not be looked at.
bool descriptor_is_device(const std::string &path, uint64_t rdev)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && static_cast<uint64_t>(st.st_rdev) == rdev;
}

bool process_has_device_open(long pid, uint64_t rdev)
{
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    Directory dir(::opendir(fds.c_str()), ::closedir);
    if (!dir) return false;
    while (const struct dirent *entry = ::readdir(dir.get())) {
        if (number_of(entry->d_name) < 0) continue;
        if (descriptor_is_device(fds + "/" + entry->d_name, rdev)) return true;
    }
    return false;
}

}  // namespace

long flock_holder_pid(uint64_t device, uint64_t inode)
{
    std::unique_ptr<FILE, int (*)(FILE *)> locks(std::fopen("/proc/locks", "re"), std::fclose);
    if (!locks) return 0;
    const dev_t dev = static_cast<dev_t>(device);
    char line[256];
    while (std::fgets(line, sizeof line, locks.get()) != nullptr) {
        const long pid = holder_in_line(line, major(dev), minor(dev), static_cast<unsigned long long>(inode));
        if (pid > 0) return pid;
    }
    return 0;
}

long sole_other_opener_pid(uint64_t rdev)
{
    Directory proc(::opendir("/proc"), ::closedir);
    if (!proc) return 0;
    const long self = static_cast<long>(::getpid());
    long found = 0;
    while (const struct dirent *entry = ::readdir(proc.get())) {
        const long pid = number_of(entry->d_name);
        if (pid <= 0 || pid == self || !process_has_device_open(pid, rdev)) continue;
        if (found != 0) return 0;  // two holders: which one is in the way cannot be told
        found = pid;
    }
    return found;
}
