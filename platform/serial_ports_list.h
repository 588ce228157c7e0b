// The serial devices of this machine, as a technician chooses one for --port:
// first the stable names under /dev/serial/by-id, each with the device it leads
// to ("NAME -> /dev/ttyUSB0"); then the USB adapters (ttyUSB*, ttyACM*) and the
// on-board UARTs (ttyS* whose driver reports a UART type through TIOCGSERIAL;
// the kernel makes ttyS nodes also for UARTs that are not there). A UART this
// user may not open cannot be asked and is left out. Each group in natural
// order (ttyUSB2 before ttyUSB10).
#ifndef PLATFORM_SERIAL_PORTS_LIST_H
#define PLATFORM_SERIAL_PORTS_LIST_H

#include <string>
#include <vector>

// One entry per device; dev_dir stands for /dev (tests give a directory of
// their own). Empty when there is none.
std::vector<std::string> list_serial_ports(const std::string &dev_dir = "/dev");

#endif
