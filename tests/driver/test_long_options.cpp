// The long options taken out before the -B / -C2 scan, which then sees the
// rest exactly as given; a long option the program does not know is an error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/link_settings.h"
#include "driver/long_options.h"
#include "driver/options.h"

namespace {

// One command line and everything take_long_options should make of it. The arguments and rest
// leave out the program name, which the test puts in front itself.
struct LongCase {
    const char *label;
    std::vector<std::string> arguments;  // after the program name
    bool for_mptcmd;
    std::vector<std::string> rest;       // what the scan sees, after the program name
    std::string port;
    std::string trace;
    bool help;
    bool list_ports;
    // Compared as the full text, so rewording a message in the option code means changing the rows
    // here.
    std::string error;                   // the usage error; "" for none
};

// A refused option is taken out, but the argument after it stays: "--prot /dev/ttyUSB0" leaves
// "/dev/ttyUSB0" in rest, since only a known option claims a value. Reading goes on after an
// error, which is how "--prot --help" sets both help and error, while a second error does not
// replace the first.
const LongCase LONG_CASES[] = {
    {"nothing", {}, false, {}, "", "", false, false, ""},
    {"the scan's own options pass", {"-B9", "-C2"}, false, {"-B9", "-C2"}, "", "", false, false, ""},
    {"--port with its value, anywhere", {"-B9", "--port", "/dev/ttyUSB0", "-C2"}, false, {"-B9", "-C2"},
     "/dev/ttyUSB0", "", false, false, ""},
    {"--port=PATH", {"--port=/dev/pts/4"}, false, {}, "/dev/pts/4", "", false, false, ""},
    {"--port without its value", {"--port"}, false, {}, "", "", false, false, "--port needs a value"},
    {"--port= empty", {"--port="}, false, {}, "", "", false, false, "--port needs a value"},
    {"--help after an option the scan refuses", {"-X", "--help"}, false, {"-X"}, "", "", true, false, ""},
    {"--list-ports", {"--list-ports"}, false, {}, "", "", false, true, ""},
    {"a mistyped --port is refused, not run on the default port", {"--prot", "/dev/ttyUSB0"}, false,
     {"/dev/ttyUSB0"}, "", "", false, false, "unknown option --prot"},
    {"a known name with more after it", {"--portable"}, false, {}, "", "", false, false,
     "unknown option --portable"},
    {"the first of two errors", {"--speed=9", "--port"}, true, {}, "", "", false, false, "unknown option --speed=9"},
    {"--help still wins", {"--prot", "--help"}, false, {}, "", "", true, false, "unknown option --prot"},
    {"--trace is mptcmd's", {"--trace", "t.txt", "010005"}, false, {"t.txt", "010005"}, "", "", false, false,
     "unknown option --trace"},
    {"--trace FILE for mptcmd", {"-BD", "--trace", "t.txt", "010005"}, true, {"-BD", "010005"}, "", "t.txt", false,
     false, ""},
    {"a lone -- is left to the scan", {"--", "-B9"}, false, {"--", "-B9"}, "", "", false, false, ""},
};

// The pointers lead into the strings of storage, so storage must outlive the result and must not
// grow or change meanwhile. The closing nullptr makes the vector one longer than the argument
// count, as main's argv is; callers therefore pass storage.size() as argc, not argv.size().
std::vector<char *> argv_of(std::vector<std::string> &storage)
{
    std::vector<char *> argv;
    for (std::string &s : storage) argv.push_back(&s[0]);
    argv.push_back(nullptr);
    return argv;
}

TEST(LongOptions, AreTakenOutAnUnknownOneIsAnErrorAndTheRestGoesToTheScanAsGiven)
{
    for (const LongCase &c : LONG_CASES) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> storage = {"mptupg"};
        storage.insert(storage.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char *> argv = argv_of(storage);
        const LongOptions options = take_long_options(static_cast<int>(storage.size()), argv.data(), c.for_mptcmd);
        std::vector<std::string> rest;
        // Starts at 1 to skip the program name. rest_count() does not count the closing nullptr,
        // from which no string could be made: for "-B9 -C2" it is 3, and the loop copies entries 1
        // and 2.
        for (int i = 1; i < options.rest_count(); ++i) rest.emplace_back(options.rest[static_cast<size_t>(i)]);
        EXPECT_EQ(c.rest, rest);
        // The shortened list must end in nullptr like the argv it came from.
        EXPECT_EQ(nullptr, options.rest.back());
        EXPECT_EQ(c.port, options.port);
        EXPECT_EQ(c.trace, options.trace);
        EXPECT_EQ(c.help, options.help);
        EXPECT_EQ(c.list_ports, options.list_ports);
        EXPECT_EQ(c.error, options.error);
    }
}

// --accept-default-codeplug is mptupg's alone: mptcmd leaves it to its scan.
// mptcmd does not know it: a usage error there.
TEST(LongOptions, AcceptDefaultCodeplugIsMptupgs)
{
    // The same arguments go through both programs' rules. Either way the option leaves the list,
    // so the count of 2 is "prog" and "-B9"; only the flag and the error differ.
    for (const bool mptcmd : {false, true}) {
        std::vector<std::string> storage = {"prog", "-B9", "--accept-default-codeplug"};
        std::vector<char *> argv = argv_of(storage);
        const LongOptions options = take_long_options(static_cast<int>(storage.size()), argv.data(), mptcmd);
        EXPECT_EQ(!mptcmd, options.accept_default_codeplug);
        EXPECT_EQ(2, options.rest_count());
        EXPECT_EQ(mptcmd, !options.error.empty()) << "mptcmd does not know it: a usage error";
    }
}

// --verify, for both programs, wherever it stands; off unless given.
TEST(LongOptions, VerifyIsTakenOutWhereverItStands)
{
    // This is the argument that the other tests pass as for_mptcmd, so both values must give the
    // same answer for --verify.
    for (const bool with_trace : {false, true}) {
        std::vector<std::string> storage = {"mptcmd", "-B9", "--verify", "010005"};
        std::vector<char *> argv = argv_of(storage);
        const LongOptions options = take_long_options(static_cast<int>(storage.size()), argv.data(), with_trace);
        EXPECT_TRUE(options.verify);
        // ASSERT, because the next line reads entry 2. The list closes up over the removed option:
        // program name, "-B9", then "010005", which stood at index 3.
        ASSERT_EQ(3, options.rest_count());
        EXPECT_STREQ("010005", options.rest[2]);

        std::vector<std::string> plain = {"mptupg", "-B9"};
        std::vector<char *> plain_argv = argv_of(plain);
        EXPECT_FALSE(take_long_options(2, plain_argv.data(), with_trace).verify);
    }
}

// --summary names its log or takes mptupg.log; a next argument that is an
// option is no log. mptcmd does not know it.
TEST(LongOptions, SummaryTakesItsLogWhenOneIsNamed)
{
    const struct {
        std::vector<std::string> arguments;
        bool for_mptcmd;
        const char *summary;
        // Includes the program name, so 1 means that nothing is left for the scan. "--summary -B9"
        // gives 2 because "-B9" is not taken as the log and stays in the list.
        int rest_count;
        bool error;
    } cases[] = {
        {{"--summary"}, false, "mptupg.log", 1, false},
        {{"--summary", "bench2.log"}, false, "bench2.log", 1, false},
        {{"--summary=bench2.log"}, false, "bench2.log", 1, false},
        {{"--summary", "-B9"}, false, "mptupg.log", 2, false},
        {{"--summary="}, false, "", 1, true},
        {{"--summary"}, true, "", 1, true},
    };
    for (const auto &c : cases) {
        // Only the last argument names the case, so "--summary" appears twice in the traces, once
        // for each program.
        SCOPED_TRACE(c.arguments.back());
        std::vector<std::string> storage = {"mptupg"};
        storage.insert(storage.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char *> argv = argv_of(storage);
        const LongOptions options = take_long_options(static_cast<int>(storage.size()), argv.data(), c.for_mptcmd);
        EXPECT_EQ(c.summary, options.summary);
        EXPECT_EQ(c.rest_count, options.rest_count());
        EXPECT_EQ(c.error, !options.error.empty()) << options.error;
    }
}

// -B and -C2 behind --port are still seen; the scan still ends silently at
// a single-dash option it does not know.
TEST(LongOptions, TheScanAfterThemIsTheOldOne)
{
    // In the first row the scan gets "-b9 -c2" and sets both port and speed. In the second, "-X"
    // ends it after "-B9", so "-C2" is not reached and the port stays PORT_COM1. In the third, the
    // refused "-B5" ends it at once and both start-up values remain.
    const struct { std::vector<std::string> arguments; int16_t port; int32_t speed; } cases[] = {
        {{"--port", "/dev/ttyUSB0", "-b9", "-c2"}, PORT_COM2, 38400},
        {{"-B9", "-X", "-C2"}, PORT_COM1, 38400},
        {{"-B5", "--port", "/dev/ttyUSB0", "-C2"}, PORT_COM1, 19200},
    };
    for (const auto &c : cases) {
        std::vector<std::string> storage = {"mptupg"};
        storage.insert(storage.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char *> argv = argv_of(storage);
        LongOptions options = take_long_options(static_cast<int>(storage.size()), argv.data(), false);
        LinkSettings settings = start_up_link_settings();
        // The count and the list both come from options. The original argc would be too large once
        // --port and its value are gone: 5 against 3 in the first row.
        process_command_line_options(options.rest_count(), options.rest.data(), settings);
        EXPECT_EQ(c.port, settings.port_number) << c.arguments[0];
        EXPECT_EQ(c.speed, settings.link_speed.bits_per_second) << c.arguments[0];
    }
}

}  // namespace
