// The failure screen's extra line: where a port failed and why, which check
// the image file failed, what to do when the radio gave no answer; on its own
// row, with every row of the plain screen as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "screen_fixture.h"

namespace {

// Checks the advice shown for a failure code together with the facts noted about it. Small
// builders fill a FailureFacts for one kind of failure, starting from port_facts directly or
// through another builder, and a table pairs those facts with a code and the texts expected. The
// main test draws each case on the screen model through display_failure and compares the whole
// screen; the later tests cover the note row and call failure_detail and port_error_words directly
// for shortening and wording.
FailureFacts port_facts(const std::string &device, int error)
{
    FailureFacts facts;
    // An empty device means that no port failure was noted. With code 27, "" and error 0 give no
    // detail line, whereas code 43 with "/dev/ttyS1" and error 0 gives "did not take the line
    // settings".
    facts.port_device = device;
    facts.port_error = error;
    // The image file's name and required size are filled in for every kind of failure, so the file
    // cases can rely on them without setting them again.
    facts.image_file = "mpt_stg4.img";
    facts.image_file_size = 1902597;
    return facts;
}

// The process number only extends the busy line: 4321 adds "(pid 4321)" at its end. Facts made by
// port_facts alone leave that part out.
FailureFacts busy_port_facts(const std::string &device, long holder_pid)
{
    FailureFacts facts = port_facts(device, EBUSY);
    facts.port_holder_pid = holder_pid;
    return facts;
}

// The two errors concern different things: the first is worded after the image file's name, the
// second after "this directory". With both 0, code 206 falls back to the general advice to check
// that the directory can be written to.
FailureFacts file_facts(int image_error, int directory_error)
{
    FailureFacts facts = port_facts("", 0);
    facts.image_file_error = image_error;
    facts.directory_error = directory_error;
    return facts;
}

// A failure on a service link whose next slower -B speed is slower (0: none).
FailureFacts link_facts(char slower)
{
    FailureFacts facts = port_facts("", 0);
    // This is the option's character, not a number: '7' ends the line with "(-B7)", while 0 drops
    // the suggestion. Code 35 shows no suggestion even when a character is set.
    facts.slower_speed_option = slower;
    return facts;
}

// The address is shown with as many digits as the memory's name calls for: 0x3A10 in FLASH becomes
// 0x03A10, while 0x81FF in the external EEPROM keeps four. Both bytes are shown as two hex digits,
// so 0x03 reads 03. Without these facts code 213 still gives a general line.
FailureFacts read_back_facts(const char *memory, long address, int expected, int found)
{
    FailureFacts facts = port_facts("", 0);
    facts.read_back_memory = memory;
    facts.read_back_address = address;
    facts.read_back_expected = expected;
    facts.read_back_found = found;
    return facts;
}

// A port this user may not open; group: the device's group a user may join.
FailureFacts permission_facts(const std::string &group, bool joined_since_login = false)
{
    FailureFacts facts = port_facts("/dev/ttyS0", EACCES);
    // An empty group means there is none to join, and the advice turns to the administrator. With
    // a group named, the flag below chooses between joining it and logging in again, since a
    // membership gained after login does not reach a session already running.
    facts.port_group = group;
    facts.port_group_joined_since_login = joined_since_login;
    return facts;
}

// The port error stays 0 here, so it is the two speeds that tell this failure from a port that did
// not take its settings.
FailureFacts speed_facts(long asked, long given)
{
    FailureFacts facts = port_facts("/dev/ttyUSB0", 0);
    facts.port_speed_asked = asked;
    facts.port_speed_given = given;
    return facts;
}

// The directory is named only for a bare file name: "../images/app.s19" carries its own path, and
// its line ends at "not found".
FailureFacts searched_facts(const std::string &file, const std::string &directory)
{
    FailureFacts facts = file_facts(ENOENT, 0);
    facts.image_file = file;
    facts.directory = directory;
    return facts;
}

// With the found size set, the line gives both figures; without it, only the size the file must
// have.
FailureFacts size_facts(long found)
{
    FailureFacts facts = port_facts("", 0);
    facts.image_file_found_size = found;
    return facts;
}

struct DetailCase {
    const char *what;
    int code;
    FailureFacts facts;
    // Compared letter for letter, spelling included, so a change of wording on the screen has to
    // be made here too.
    const char *message;  // row 14 at its column
    // Given for each case because it does not follow from the message's length: a 22-character
    // message centred on 80 columns would begin at 30, but IMAGE FILE NOT PRESENT stands at 29.
    int column;
    std::string detail;   // row 20 from column 5; "" for none
};

const std::vector<DetailCase> &detail_cases()
{
    // The long directory shows the cut worked out: "mpt_stg4.img: not found in " takes 27
    // characters and the full path 67, too many for the 76 cells from column 5 to column 80. The
    // path therefore keeps its last 46 characters behind "...", and 27 + 3 + 46 fills the row
    // exactly.
    static const std::vector<DetailCase> cases = {
        {"missing path", 27, port_facts("/dev/ttyUSB3", ENOENT), "COMPUTER SERIAL COMMS PORT ERROR DETECTED", 20,
         "/dev/ttyUSB3: no such device: check the cable and --list-ports"},
        {"a directory", 27, port_facts("/tmp", EISDIR), "COMPUTER SERIAL COMMS PORT ERROR DETECTED", 20,
         "/tmp: a directory, not a serial device: see --list-ports"},
        {"no permission, a group to join", 27, permission_facts("dialout"), "COMPUTER SERIAL COMMS PORT ERROR DETECTED",
         20, "/dev/ttyS0: permission denied: add the user to the dialout group"},
        {"no permission, the group of another system", 27, permission_facts("uucp"),
         "COMPUTER SERIAL COMMS PORT ERROR DETECTED", 20,
         "/dev/ttyS0: permission denied: add the user to the uucp group"},
        {"no permission, joined since logging in", 27, permission_facts("dialout", true),
         "COMPUTER SERIAL COMMS PORT ERROR DETECTED", 20,
         "/dev/ttyS0: permission denied: log out and in again to use the dialout group"},
        {"no permission, no group to join", 27, permission_facts(""), "COMPUTER SERIAL COMMS PORT ERROR DETECTED", 20,
         "/dev/ttyS0: permission denied: ask the administrator for access"},
        {"a speed the adapter cannot make, at the open", 27, speed_facts(4114, 4800),
         "COMPUTER SERIAL COMMS PORT ERROR DETECTED", 20,
         "/dev/ttyUSB0: cannot run at 4114 bit/s, the adapter gives 4800"},
        {"a speed the adapter cannot make, later", 43, speed_facts(57600, 56000),
         "COMPUTER SERIAL COMMS PORT ERROR DETECTED", 20,
         "/dev/ttyUSB0: cannot run at 57600 bit/s, the adapter gives 56000"},
        {"busy", 27, port_facts("/dev/ttyACM0", EBUSY), "COMPUTER SERIAL COMMS PORT ERROR DETECTED", 20,
         "/dev/ttyACM0: device busy: another program has it open"},
        {"busy, the program that has it known", 27, busy_port_facts("/dev/ttyACM0", 4321),
         "COMPUTER SERIAL COMMS PORT ERROR DETECTED", 20,
         "/dev/ttyACM0: device busy: another program has it open (pid 4321)"},
        {"a setting that did not stick", 43, port_facts("/dev/ttyS1", 0), "COMPUTER SERIAL COMMS PORT ERROR DETECTED",
         20, "/dev/ttyS1: did not take the line settings"},
        {"no echo", 36, port_facts("", 0), "COMUNICATIONS ERROR DETECTED", 27,
         "No answer: check the accessory cable and switch the radio off and on"},
        {"garbled, a slower speed there", 32, link_facts('7'), "COMUNICATIONS ERROR DETECTED", 27,
         "Garbled answer: check the accessory cable, or try a lower speed (-B7)"},
        {"cut short at 3600", 34, link_facts('3'), "COMUNICATIONS ERROR DETECTED", 27,
         "Garbled answer: check the accessory cable, or try a lower speed (-B3)"},
        {"cut short at the slowest speed", 34, link_facts(0), "COMUNICATIONS ERROR DETECTED", 27,
         "Garbled answer: check the accessory cable"},
        {"wrong echo: the bootstrap's speed is no -B speed", 35, link_facts('7'), "COMUNICATIONS ERROR DETECTED", 27,
         "Wrong echo: check the accessory cable and switch the radio off and on"},
        {"no image file", 40, port_facts("", 0), "IMAGE FILE NOT PRESENT", 29,
         "mpt_stg4.img: not found, or not readable, in this directory"},
        {"no image file in the directory searched", 40, searched_facts("mpt_stg4.img", "/home/tech/upgrades"),
         "IMAGE FILE NOT PRESENT", 29, "mpt_stg4.img: not found in /home/tech/upgrades"},
        {"a long directory searched", 40,
         searched_facts("mpt_stg4.img", "/home/technician/customers/north-region/fleet-2024/batch-07/upgrade"),
         "IMAGE FILE NOT PRESENT", 29,
         "mpt_stg4.img: not found in ...omers/north-region/fleet-2024/batch-07/upgrade"},
        {"an S-record file with its own directory", 40, searched_facts("../images/app.s19", "/home/tech"),
         "IMAGE FILE NOT PRESENT", 29, "../images/app.s19: not found"},
        {"image file unreadable", 40, file_facts(EACCES, 0), "IMAGE FILE NOT PRESENT", 29,
         "mpt_stg4.img: permission denied: the user may not read or write it here"},
        {"image file a FIFO", 40, file_facts(EINVAL, 0), "IMAGE FILE NOT PRESENT", 29,
         "mpt_stg4.img: not a regular file"},
        {"image file with a bad sector", 40, file_facts(EIO, 0), "IMAGE FILE NOT PRESENT", 29,
         "mpt_stg4.img: cannot be read: input/output error"},
        {"read-only directory", 206, file_facts(0, EROFS), "COULD NOT OPEN FILE FOR WRITTING", 24,
         "this directory: read-only directory: run the utility from a writable one"},
        {"directory without permission", 206, file_facts(0, EACCES), "COULD NOT OPEN FILE FOR WRITTING", 24,
         "this directory: permission denied: the user may not read or write it here"},
        {"file not made for another reason", 206, file_facts(0, 0), "COULD NOT OPEN FILE FOR WRITTING", 24,
         "Check that this directory can be written to"},
        {"wrong size, size not known", 100, port_facts("", 0), "INVALID IMAGE FILE DETECTED", 27,
         "mpt_stg4.img: wrong size: it must be 1902597 bytes"},
        {"wrong size, the size found", 100, size_facts(1048576), "INVALID IMAGE FILE DETECTED", 27,
         "mpt_stg4.img: wrong size: 1048576 bytes, it must be 1902597"},
        {"wrong stamp", 101, port_facts("", 0), "INVALID IMAGE FILE DETECTED", 27,
         "mpt_stg4.img: wrong build stamp: not this release's image file"},
        {"damaged", 102, port_facts("", 0), "INVALID IMAGE FILE DETECTED", 27,
         "mpt_stg4.img: check byte wrong: the file is damaged, copy it again"},
        {"backup missing", 212, port_facts("", 0), "THE BACKUP OF THIS RADIO'S CODEPLUG IS MISSING", 18,
         "Bring back orig_ext.img or codeplugs/, or if lost: --accept-default-codeplug"},
        {"FLASH read back otherwise", 213, read_back_facts("FLASH", 0x3A10, 0x5C, 0xFF),
         "RADIO MEMORY DIFFERS FROM WHAT WAS WRITTEN", 20,
         "FLASH at 0x03A10: expected 5C, found FF: try again"},
        {"EEPROM read back otherwise", 213, read_back_facts("external EEPROM", 0x81FF, 0x03, 0x00),
         "RADIO MEMORY DIFFERS FROM WHAT WAS WRITTEN", 20,
         "external EEPROM at 0x81FF: expected 03, found 00: try again"},
        {"read back otherwise, no byte noted", 213, port_facts("", 0), "RADIO MEMORY DIFFERS FROM WHAT WAS WRITTEN", 20,
         "The radio read back otherwise than it was written: try again"},
        // A port code without a noted failure has nothing to say; a code
        // without advice neither.
        {"port code, nothing noted", 27, port_facts("", 0), "COMPUTER SERIAL COMMS PORT ERROR DETECTED", 20, ""},
        {"no advice", 37, port_facts("/dev/ttyS0", EACCES), "UNEXPECTED ERROR DETECTED", 28, ""},
    };
    return cases;
}

using FailureDetail = ScreensTest;

// All cases share one screen, as SetUp runs once for the whole test. Since expect_screen wants
// blanks wherever the layout has no text, a detail line left over from the case before would fail
// the next one, above all those that expect none.
TEST_F(FailureDetail, AddsItsLineOnRow20AndKeepsTheScreensRows)
{
    for (const DetailCase &c : detail_cases()) {
        SCOPED_TRACE(c.what);
        // Assigned rather than appended, so a key left unread by one case cannot pass for the key
        // of the next. Should the screen ask for a second key, the keyboard answers ESC and the
        // test does not hang.
        keyboard.strikes = {{'k'}};
        display_failure(c.code, c.facts);
        std::vector<Placed> layout = banner(4, "********") + std::vector<Placed>{
            {c.column, 14, c.message},
            {33, 16, "Error Code : " + std::to_string(c.code)},
            {26, 24, "Press any key to continue ....."},
        };
        // An empty detail adds nothing to the layout, which makes expect_screen demand a blank row
        // 20.
        if (!c.detail.empty()) layout.push_back({5, 20, c.detail});
        expect_screen(layout);
        // The keyboard takes a burst from strikes only when it is read with an empty buffer, so an
        // empty queue proves that display_failure asked for a key.
        EXPECT_TRUE(keyboard.strikes.empty()) << "waits for a key";
    }
}

// A note (the service log not written) goes on the free row 22, beside the
// detail line.
TEST_F(FailureDetail, ANoteGoesOnTheFreeRow)
{
    keyboard.strikes = {{'k'}};
    FailureFacts facts = port_facts("", 0);
    // EROFS reads "read-only file system" here, but "read-only directory" in the detail line for
    // code 206; the two wordings are separate.
    facts.note = service_log_note("mptupg.log", EROFS);
    display_failure(210, facts);
    expect_screen(banner(4, "********") + std::vector<Placed>{
        {28, 14, "RADIO IS ALREADY UPGRADED"},
        {33, 16, "Error Code : 210"},
        {5, 20, "Nothing in the radio was changed"},
        {5, 22, "The service log mptupg.log was not written: read-only file system"},
        {26, 24, "Press any key to continue ....."},
    });
}

// The device has 62 characters and the text after it 54, together 116, so the path has to give
// way. Its end must survive because that is where the interface and port are named, and the advice
// must stay whole.
TEST_F(FailureDetail, ALongPathIsShortenedFromItsFrontToFitTheLine)
{
    const std::string device = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    FailureFacts facts = permission_facts("dialout");
    // Replaces the short device that permission_facts put in, keeping its error and group.
    facts.port_device = device;
    const std::string line = failure_detail(27, facts);
    EXPECT_EQ(static_cast<size_t>(FAILURE_DETAIL_WIDTH), line.size());
    EXPECT_EQ("...", line.substr(0, 3));
    EXPECT_NE(std::string::npos, line.find("-if00-port0: permission denied: add the user to the dialout group"));
}

// EIO and ENOSPC show the reason beginning in lower case, as it follows the device and a colon.
// failure_detail adds the advice after it; port_error_words returns the reason alone.
TEST_F(FailureDetail, AnUnlistedReasonIsTheSystemsOwnWords)
{
    EXPECT_EQ("/dev/ttyS0: input/output error: check the cable and --list-ports",
              failure_detail(28, port_facts("/dev/ttyS0", EIO)));
    EXPECT_EQ("no space left on device", port_error_words(ENOSPC));
}

}  // namespace
