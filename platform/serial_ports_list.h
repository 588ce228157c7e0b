// The serial devices of this machine, as a technician chooses one for --port:
// the USB adapters (ttyUSB*, ttyACM*), then the UARTs (ttyS* whose driver
// reports a UART type: the kernel makes ttyS nodes also for UARTs that are not
// there), each group in natural order (ttyUSB2 before ttyUSB10). Each comes
// with what it is, as the kernel's sysfs tells it: a USB adapter's maker,
// product and USB vendor:product numbers, a UART's type, I/O address and
// interrupt; and with its stable names under /dev/serial/by-id, which stay the
// same whichever USB socket the adapter is in.
#ifndef PLATFORM_SERIAL_PORTS_LIST_H
#define PLATFORM_SERIAL_PORTS_LIST_H

#include <string>
#include <vector>

struct SerialPortInfo {
    std::string device;              // "/dev/ttyUSB0", or a stable name whose device is none of the list
    std::string description;         // "FTDI FT232R USB UART (USB 0403:6001)"; empty: nothing known
    std::vector<std::string> by_id;  // the stable names that lead to it
};

// Where the kernel's directories are: tests give trees of their own.
struct SystemRoots {
    std::string dev = "/dev";
    std::string sys = "/sys";
};

// Empty when the machine has none.
std::vector<SerialPortInfo> find_serial_ports(const SystemRoots &roots = SystemRoots{});

// The lines --list-ports prints: one for each device with what it is, its
// stable names on indented lines below it. The device that in_use names (its
// path, a stable name or another link to it) is marked "<- " + whose (as
// "mptupg's COM1 (MPTUPG_COM1)"); when it is none of the list, a last line
// says "<whose> is <in_use>: not found among these".
std::vector<std::string> serial_port_lines(const std::vector<SerialPortInfo> &ports, const std::string &in_use,
                                           const std::string &whose);

#endif
