// What a failed port leaves for the technician: the device and the system's
// reason; and a device named directly in place of MPTUPG_COMn.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "platform/device_group.h"
#include "platform/serial_port.h"
#include "tests/platform/pty_pair.h"
#include "tests/support/scratch_dir.h"

namespace {

// Makes serial ports fail on purpose and checks the note each failure leaves: device, status and
// errno. The note is read through last_serial_failure() and outlasts the port object, so one test
// first makes a failure and then shows that a good open clears it. Rights are tested by changing
// user in a child, since a process that gives up root cannot take it back. The other tests cover
// the group hint for a device and the override of a port's path.
constexpr uid_t NOBODY = 65534;

// Returns the errno from the note and checks on the way that port and note agree on the status and
// that the note names this device.
int open_failure_errno(const std::string &device)
{
    auto port = open_serial_port(device, 19200, 'N', 8, 1);
    EXPECT_EQ(SERIAL_OPEN_FAILED, port->status());
    EXPECT_EQ(device, last_serial_failure().device);
    EXPECT_EQ(SERIAL_OPEN_FAILED, last_serial_failure().status);
    return last_serial_failure().error;
}

TEST(PortFailure, AnOpenThatFailsNotesTheDeviceAndTheReason)
{
    ScratchDir dir;
    std::ofstream(dir.file("plain-file")) << "not a tty";
    // Each path fails for another reason; the last two can be opened as files and are refused
    // because they are no terminal.
    const struct { const char *what; std::string device; int error; } cases[] = {
        {"missing path", dir.file("ttyUSB9"), ENOENT},
        {"a directory", dir.path(), EISDIR},
        {"a file that is no terminal", dir.file("plain-file"), ENOTTY},
        {"a device that is no terminal", "/dev/null", ENOTTY},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.error, open_failure_errno(c.device));
    }
}

// The permission check needs a user without rights: root reads past the
// mode, so the open is tried in a child that has become nobody.
TEST(PortFailure, APathWithoutPermissionIsNotedAsSuch)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_EQ(0, chmod(pty.slave_path().c_str(), 0600));
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0) {
            // The group goes first: once the user is no longer root, setgid would be refused.
            if (setgid(NOBODY) != 0 || setuid(NOBODY) != 0) _exit(100);
        } else if (chmod(pty.slave_path().c_str(), 0) != 0) {
            // Without root the user stays the same and owns the slave, so mode 0600 would let it
            // in; mode 0 takes the owner's rights away too.
            _exit(101);
        }
        auto port = open_serial_port(pty.slave_path(), 19200, 'N', 8, 1);
        const SerialFailure &failure = last_serial_failure();
        // The errno travels as the exit status, which holds only 0 to 255. EACCES is 13 on Linux,
        // well apart from 100, 101 and 102, which tell which step of the child went wrong.
        _exit(port->status() == SERIAL_OPEN_FAILED && failure.device == pty.slave_path() ? failure.error : 102);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(EACCES, WEXITSTATUS(status));
}

TEST(PortFailure, AGoodOpenClearsTheNoteAndAFailedWriteMakesOne)
{
    // Leaves a note behind, so that the empty device after the good open shows it was cleared and
    // not just never set.
    open_failure_errno("/nonexistent/ttyS9");
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    auto port = open_serial_port(pty.slave_path(), 19200, 'N', 8, 1);
    ASSERT_EQ(0, port->status());
    EXPECT_TRUE(last_serial_failure().device.empty());
    EXPECT_LT(port->set_line(19200, 'X', 8, 1), 0);
    EXPECT_EQ(pty.slave_path(), last_serial_failure().device);
    EXPECT_EQ(SERIAL_BAD_SETTING, last_serial_failure().status);
    EXPECT_EQ(0, last_serial_failure().error) << "a setting that did not stick has no system reason";
}

// The group hint of a port this user may not open: only a group other than
// root's that may read and write the device is one to join.
TEST(DeviceGroup, NamesOnlyAGroupThatOpensTheDeviceToItsMembers)
{
    const struct group *dialout = getgrnam("dialout");
    if (geteuid() != 0 || dialout == nullptr) GTEST_SKIP() << "needs root and a dialout group";
    // Copied at once, because getgrnam returns storage that a later group lookup may overwrite.
    const gid_t dialout_gid = dialout->gr_gid;
    const int n = getgroups(0, nullptr);
    // getgroups returns -1 on failure, which must not become a huge vector size.
    std::vector<gid_t> own(static_cast<size_t>(n > 0 ? n : 0));
    if (n > 0) getgroups(n, own.data());
    // The effective group is checked apart, since getgroups need not list it.
    if (getegid() == dialout_gid || std::find(own.begin(), own.end(), dialout_gid) != own.end())
        GTEST_SKIP() << "this login is in the dialout group already";

    ScratchDir dir;
    const struct { const char *what; gid_t group; mode_t mode; const char *name; } cases[] = {
        {"the group reads and writes", dialout_gid, 0660, "dialout"},
        {"the group may only read", dialout_gid, 0640, ""},
        {"the group has no rights", dialout_gid, 0600, ""},
        {"root's group", 0, 0660, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string device = dir.file("ttyUSB0");
        // All cases use the same path; opening it again only empties the file, and the owner and
        // mode are then set anew.
        std::ofstream(device) << "";
        ASSERT_EQ(0, chown(device.c_str(), 0, c.group));
        ASSERT_EQ(0, chmod(device.c_str(), c.mode));
        EXPECT_EQ(c.name, device_group(device).name);
        // A stable name leads to the device itself.
        const std::string by_id = dir.file("usb-FTDI_FT232R-if00-port0");
        // The link of the case before would make symlink fail with EEXIST. In the first case there
        // is none, and the failed unlink does not matter.
        unlink(by_id.c_str());
        ASSERT_EQ(0, symlink(device.c_str(), by_id.c_str()));
        EXPECT_EQ(c.name, device_group(by_id).name);
    }
    EXPECT_EQ("", device_group(dir.file("ttyUSB9")).name) << "no such device";
}

}  // namespace
