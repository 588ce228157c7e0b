// --list-ports on device and sysfs trees of the test's own: each USB adapter
// with its maker, product and numbers, each UART the kernel reports with its
// type and address, the stable names under their devices, and the device in
// use marked.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/serial_ports_list.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// A machine: /dev and /sys as the kernel lays them out, in a scratch directory.
class FakeMachine {
public:
    FakeMachine() { roots = {dir.file("dev"), dir.file("sys")}; fs::create_directories(roots.dev); }

    void device(const std::string &name) { std::ofstream(roots.dev + "/" + name) << ""; }
    // A USB adapter: its USB device with the attributes given ("" leaves one
    // out), an interface below it and the tty below that, as usb-serial does.
    void usb_adapter(const std::string &tty, const std::string &usb_path, const std::string &vendor,
                     const std::string &product_id, const std::string &maker, const std::string &product)
    {
        device(tty);
        const std::string usb = roots.sys + "/devices/pci0000:00/0000:00:14.0/" + usb_path;
        const std::string tty_dir = usb + "/" + usb_path + ":1.0/" + tty;
        fs::create_directories(tty_dir);
        attribute(usb + "/idVendor", vendor);
        attribute(usb + "/idProduct", product_id);
        attribute(usb + "/manufacturer", maker);
        attribute(usb + "/product", product);
        tty_class(tty, tty_dir);
    }
    // A UART node; type "" gives it no sysfs entry at all.
    void uart(const std::string &tty, const std::string &type, const std::string &port, const std::string &irq)
    {
        device(tty);
        if (type.empty()) return;
        const std::string dir_of_tty = roots.sys + "/devices/platform/serial8250/tty/" + tty;
        fs::create_directories(dir_of_tty);
        attribute(dir_of_tty + "/type", type);
        attribute(dir_of_tty + "/port", port);
        attribute(dir_of_tty + "/irq", irq);
        fs::create_directories(roots.sys + "/class/tty");
        fs::create_directory_symlink(dir_of_tty, roots.sys + "/class/tty/" + tty);
    }
    void by_id(const std::string &name, const std::string &target)
    {
        fs::create_directories(roots.dev + "/serial/by-id");
        fs::create_symlink(target, roots.dev + "/serial/by-id/" + name);
    }

    ScratchDir dir;
    SystemRoots roots;

private:
    static void attribute(const std::string &path, const std::string &value)
    {
        if (!value.empty()) std::ofstream(path) << value << "\n";
    }
    void tty_class(const std::string &tty, const std::string &device_dir)
    {
        const std::string class_dir = roots.sys + "/class/tty/" + tty;
        fs::create_directories(class_dir);
        fs::create_directory_symlink(device_dir, class_dir + "/device");
    }
};

TEST(SerialPortsList, AMachineWithoutSerialDevicesListsNoneAndSaysSoOfThePortInUse)
{
    FakeMachine machine;
    machine.device("null");
    machine.device("tty");
    machine.uart("ttyS0", "0", "0x3F8", "4");  // a node without a UART behind it
    machine.uart("ttyS1", "", "", "");          // a node the kernel says nothing of
    const std::vector<SerialPortInfo> ports = find_serial_ports(machine.roots);
    EXPECT_TRUE(ports.empty());
    EXPECT_TRUE(find_serial_ports({machine.dir.file("none"), machine.dir.file("none")}).empty());
    EXPECT_EQ(std::vector<std::string>{"mptupg's COM1 is /dev/ttyS0: no serial device found on this machine"},
              serial_port_lines(ports, "/dev/ttyS0", "mptupg's COM1"));
}

TEST(SerialPortsList, EachDeviceSaysWhatItIsWithItsStableNamesAndThePortInUseMarked)
{
    FakeMachine machine;
    machine.usb_adapter("ttyUSB10", "1-2", "067b", "2303", "Prolific Technology Inc.", "USB-Serial Controller");
    machine.usb_adapter("ttyUSB2", "1-1", "0403", "6001", "FTDI", "FT232R USB UART");
    machine.usb_adapter("ttyACM0", "1-3", "2341", "0043", "", "");
    machine.device("ttyUSBfoo");
    machine.uart("ttyS0", "4", "0x3F8", "4");
    machine.uart("ttyS1", "0", "0x2F8", "3");
    machine.by_id("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "../../ttyUSB2");
    machine.by_id("usb-gone-if00", "../../ttyUSB7");
    const std::string dev = machine.roots.dev;
    const std::string by_id = dev + "/serial/by-id/";

    const std::vector<SerialPortInfo> ports = find_serial_ports(machine.roots);
    ASSERT_EQ(5u, ports.size());
    EXPECT_EQ(dev + "/ttyUSB2", ports[0].device);
    EXPECT_EQ("FTDI FT232R USB UART (USB 0403:6001)", ports[0].description);
    EXPECT_EQ(std::vector<std::string>{by_id + "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"}, ports[0].by_id);
    EXPECT_EQ("Prolific Technology Inc. USB-Serial Controller (USB 067b:2303)", ports[1].description);
    EXPECT_EQ("USB serial adapter (USB 2341:0043)", ports[2].description) << "no maker or product given";
    EXPECT_EQ(dev + "/ttyS0", ports[3].device);
    EXPECT_EQ("UART 16550A at I/O 0x3F8, IRQ 4", ports[3].description);
    EXPECT_EQ(by_id + "usb-gone-if00", ports[4].device);
    EXPECT_EQ("leads to ../../ttyUSB7, which is not there", ports[4].description);

    // Marked whichever name the program was given for it.
    const size_t width = (by_id + "usb-gone-if00").size() + 2;
    auto padded = [&](const std::string &device) { return device + std::string(width - device.size(), ' '); };
    for (const std::string &in_use : {dev + "/ttyUSB2", by_id + "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"}) {
        SCOPED_TRACE(in_use);
        const std::vector<std::string> expected = {
            padded(dev + "/ttyUSB2") + "FTDI FT232R USB UART (USB 0403:6001)  <- mptupg's COM1 (MPTUPG_COM1)",
            "    " + by_id + "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
            padded(dev + "/ttyUSB10") + "Prolific Technology Inc. USB-Serial Controller (USB 067b:2303)",
            padded(dev + "/ttyACM0") + "USB serial adapter (USB 2341:0043)",
            padded(dev + "/ttyS0") + "UART 16550A at I/O 0x3F8, IRQ 4",
            padded(by_id + "usb-gone-if00") + "leads to ../../ttyUSB7, which is not there",
        };
        EXPECT_EQ(expected, serial_port_lines(ports, in_use, "mptupg's COM1 (MPTUPG_COM1)"));
    }
    const std::vector<std::string> elsewhere = serial_port_lines(ports, "/dev/pts/7", "mptcmd's COM2");
    EXPECT_EQ("mptcmd's COM2 is /dev/pts/7: not found among these", elsewhere.back());
}

}  // namespace
