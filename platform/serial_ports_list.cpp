#include "platform/serial_ports_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char *BY_ID_DIR = "/serial/by-id";
constexpr const char *USB_PREFIXES[] = {"ttyUSB", "ttyACM"};
constexpr const char *UART_PREFIX = "ttyS";

// Names of a directory's entries, without "." and "..".
std::vector<std::string> entries_of(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *d = ::opendir(dir.c_str());
    if (d == nullptr) return names;
    while (const struct dirent *e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    }
    ::closedir(d);
    return names;
}

// The name as a prefix and the number that ends it, so that ttyUSB2 sorts
// before ttyUSB10.
bool natural_less(const std::string &a, const std::string &b)
{
    auto split = [](const std::string &s) {
        size_t digits = s.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(s[digits - 1]))) --digits;
        const long number = digits < s.size() ? std::strtol(s.c_str() + digits, nullptr, 10) : -1;
        return std::make_pair(s.substr(0, digits), number);
    };
    return split(a) < split(b);
}

// A device name of the form prefix + digits.
bool numbered(const std::string &name, const char *prefix)
{
    const size_t n = std::strlen(prefix);
    if (name.size() <= n || name.compare(0, n, prefix) != 0) return false;
    return std::all_of(name.begin() + static_cast<long>(n), name.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Whether the kernel knows a UART behind the node.
bool uart_present(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct serial_struct info {};
    const bool present = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    ::close(fd);
    return present;
}

std::string link_target(const std::string &path)
{
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return "?";
    return resolved;
}

}  // namespace

std::vector<std::string> list_serial_ports(const std::string &dev_dir)
{
    std::vector<std::string> lines;
    const std::string by_id = dev_dir + BY_ID_DIR;
    std::vector<std::string> names = entries_of(by_id);
    std::sort(names.begin(), names.end(), natural_less);
    for (const std::string &name : names) lines.push_back(by_id + "/" + name + " -> " + link_target(by_id + "/" + name));

    names = entries_of(dev_dir);
    std::sort(names.begin(), names.end(), natural_less);
    for (const char *prefix : USB_PREFIXES)
        for (const std::string &name : names)
            if (numbered(name, prefix)) lines.push_back(dev_dir + "/" + name);
    for (const std::string &name : names)
        if (numbered(name, UART_PREFIX) && uart_present(dev_dir + "/" + name)) lines.push_back(dev_dir + "/" + name);
    return lines;
}
