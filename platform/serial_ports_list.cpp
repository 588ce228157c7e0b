#include "platform/serial_ports_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

constexpr const char *BY_ID_DIR = "/serial/by-id";
constexpr const char *TTY_CLASS_DIR = "/class/tty/";
constexpr const char *USB_PREFIXES[] = {"ttyUSB", "ttyACM"};
constexpr const char *UART_PREFIX = "ttyS";
constexpr int USB_DEVICE_LEVELS = 6;  // from the tty up to its USB device: interface, device, ...
constexpr const char *BY_ID_INDENT = "    ";

struct UartType {
    int type;
    const char *name;
};

// The UART types the serial driver reports (linux/serial.h).
constexpr UartType UART_TYPES[] = {
    {PORT_8250, "8250"},       {PORT_16450, "16450"},    {PORT_16550, "16550"},     {PORT_16550A, "16550A"},
    {PORT_CIRRUS, "Cirrus"},   {PORT_16650, "16650"},    {PORT_16650V2, "16650V2"}, {PORT_16750, "16750"},
    {PORT_STARTECH, "Startech"}, {PORT_16C950, "16C950"}, {PORT_16654, "16654"},    {PORT_16850, "16850"},
};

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

// The path with every link resolved; "" when it leads nowhere.
std::string resolved(const std::string &path)
{
    char target[PATH_MAX];
    if (::realpath(path.c_str(), target) == nullptr) return "";
    return target;
}

// What a symbolic link holds, as it was made.
std::string link_text(const std::string &path)
{
    char text[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), text, sizeof text - 1);
    if (n < 0) return "?";
    text[n] = '\0';
    return text;
}

// The first line of a sysfs attribute, without its line end; "" when there is none.
std::string attribute(const std::string &path)
{
    std::ifstream file(path);
    std::string line;
    if (!std::getline(file, line)) return "";
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    return line;
}

bool exists(const std::string &path) { return ::access(path.c_str(), F_OK) == 0; }

// The USB device a tty belongs to: the first directory above the tty's device
// that has USB numbers, within the sysfs tree.
std::string usb_device_dir(const SystemRoots &roots, const std::string &name)
{
    const std::string top = resolved(roots.sys);
    std::string dir = resolved(roots.sys + TTY_CLASS_DIR + name + "/device");
    for (int level = 0; level < USB_DEVICE_LEVELS && !dir.empty() && dir.size() > top.size(); ++level) {
        if (exists(dir + "/idVendor")) return dir;
        dir = dir.substr(0, dir.rfind('/'));
    }
    return "";
}

// "FTDI FT232R USB UART (USB 0403:6001)": the maker and product as the adapter
// names itself, and the numbers that tell its chip.
std::string usb_description(const SystemRoots &roots, const std::string &name)
{
    const std::string dir = usb_device_dir(roots, name);
    if (dir.empty()) return "USB serial device";
    const std::string maker = attribute(dir + "/manufacturer");
    const std::string product = attribute(dir + "/product");
    std::string words = maker;
    if (!product.empty()) {
        // A product that begins with its maker's name says it once.
        if (words.empty() || product.compare(0, maker.size(), maker) == 0) words = product;
        else words += " " + product;
    }
    if (words.empty()) words = "USB serial adapter";
    const std::string vendor = attribute(dir + "/idVendor");
    const std::string model = attribute(dir + "/idProduct");
    if (!vendor.empty()) words += " (USB " + vendor + ":" + model + ")";
    return words;
}

std::string uart_words(int type, unsigned long io_port, int irq)
{
    std::string words = "UART";
    const auto *known = std::find_if(std::begin(UART_TYPES), std::end(UART_TYPES),
                                     [type](const UartType &t) { return t.type == type; });
    words += known != std::end(UART_TYPES) ? std::string(" ") + known->name : " type " + std::to_string(type);
    char place[48] = "";
    if (io_port != 0) std::snprintf(place, sizeof place, " at I/O 0x%lX, IRQ %d", io_port, irq);
    return words + place;
}

// Whether a UART is there behind ttyS<n>, and what it is. sysfs tells anyone;
// without it the driver is asked, which needs the right to open the node (a
// UART this user may not open is left out).
bool uart_description(const SystemRoots &roots, const std::string &name, std::string &description)
{
    const std::string attributes = roots.sys + TTY_CLASS_DIR + name + "/";
    const std::string type = attribute(attributes + "type");
    if (!type.empty()) {
        const int code = std::atoi(type.c_str());
        if (code == PORT_UNKNOWN) return false;
        description = uart_words(code, std::strtoul(attribute(attributes + "port").c_str(), nullptr, 0),
                                 std::atoi(attribute(attributes + "irq").c_str()));
        return true;
    }
    const int fd = ::open((roots.dev + "/" + name).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct serial_struct info {};
    const bool present = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    ::close(fd);
    if (present) description = uart_words(info.type, info.port, info.irq);
    return present;
}

}  // namespace

std::vector<SerialPortInfo> find_serial_ports(const SystemRoots &roots)
{
    std::vector<SerialPortInfo> ports;
    std::vector<std::string> names = entries_of(roots.dev);
    std::sort(names.begin(), names.end(), natural_less);
    for (const char *prefix : USB_PREFIXES)
        for (const std::string &name : names)
            if (numbered(name, prefix)) ports.push_back({roots.dev + "/" + name, usb_description(roots, name), {}});
    for (const std::string &name : names) {
        std::string description;
        if (numbered(name, UART_PREFIX) && uart_description(roots, name, description))
            ports.push_back({roots.dev + "/" + name, description, {}});
    }

    // Each stable name goes with the device it leads to; one that leads to none
    // of them stands on its own.
    const std::string by_id = roots.dev + BY_ID_DIR;
    names = entries_of(by_id);
    std::sort(names.begin(), names.end(), natural_less);
    for (const std::string &name : names) {
        const std::string path = by_id + "/" + name;
        const std::string target = resolved(path);
        auto port = std::find_if(ports.begin(), ports.end(), [&](const SerialPortInfo &p) {
            return !target.empty() && resolved(p.device) == target;
        });
        if (port != ports.end())
            port->by_id.push_back(path);
        else
            ports.push_back({path, "leads to " + (target.empty() ? link_text(path) + ", which is not there" : target), {}});
    }
    return ports;
}

std::vector<std::string> serial_port_lines(const std::vector<SerialPortInfo> &ports, const std::string &in_use,
                                           const std::string &whose)
{
    size_t width = 0;
    for (const SerialPortInfo &port : ports) width = std::max(width, port.device.size());
    const std::string in_use_target = resolved(in_use);
    bool marked = false;

    std::vector<std::string> lines;
    for (const SerialPortInfo &port : ports) {
        std::string line = port.device;
        if (!port.description.empty()) line += std::string(width + 2 - port.device.size(), ' ') + port.description;
        const bool used = port.device == in_use || (!in_use_target.empty() && resolved(port.device) == in_use_target);
        if (used && !marked) {
            line += "  <- " + whose;
            marked = true;
        }
        lines.push_back(line);
        for (const std::string &name : port.by_id) lines.push_back(BY_ID_INDENT + name);
    }
    if (!marked && !in_use.empty())
        lines.push_back(whose + " is " + in_use + (ports.empty() ? ": no serial device found on this machine"
                                                                 : ": not found among these"));
    return lines;
}
