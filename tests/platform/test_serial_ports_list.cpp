// --list-ports on a device directory of the test's own: the stable names
// with their targets, the USB adapters in natural order, nothing else.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/serial_ports_list.h"
#include "tests/support/scratch_dir.h"

namespace {

TEST(SerialPortsList, AMachineWithoutSerialDevicesListsNone)
{
    ScratchDir dev;
    std::ofstream(dev.file("null")) << "";
    std::ofstream(dev.file("tty")) << "";
    EXPECT_TRUE(list_serial_ports(dev.path()).empty());
    EXPECT_TRUE(list_serial_ports(dev.file("no-such-directory")).empty());
}

TEST(SerialPortsList, ListsTheStableNamesThenTheAdaptersInNaturalOrder)
{
    ScratchDir dev;
    for (const char *name : {"ttyUSB10", "ttyUSB2", "ttyACM0", "ttyUSBfoo", "ttyS0", "ttyS1", "pts"})
        std::ofstream(dev.file(name)) << "";
    std::filesystem::create_directories(dev.file("serial/by-id"));
    ASSERT_EQ(0, symlink("../../ttyUSB2", dev.file("serial/by-id/usb-FTDI_FT232R-if00-port0").c_str()));
    const std::string root = std::filesystem::canonical(dev.path()).string();
    const std::vector<std::string> expected = {
        dev.path() + "/serial/by-id/usb-FTDI_FT232R-if00-port0 -> " + root + "/ttyUSB2",
        dev.path() + "/ttyUSB2",
        dev.path() + "/ttyUSB10",
        dev.path() + "/ttyACM0",
        // ttyS0 and ttyS1 are files here: no UART answers behind them.
    };
    EXPECT_EQ(expected, list_serial_ports(dev.path()));
}

}  // namespace
