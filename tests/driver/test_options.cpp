// The option scan and the link-speed table of -B.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "command/link_settings.h"
#include "command/line_speeds.h"
#include "driver/options.h"
#include "tests/support/env_override.h"

namespace {

struct OptionCase {
    // Also becomes the test's name in GoogleTest, so it must be unique and hold only letters,
    // digits and underscores.
    const char *label;
    std::vector<std::string> arguments;  // after the program name
    int16_t port;
    int32_t speed;
    uint8_t code;
    char digit;
    // Equals argc when every argument was accepted, and 1 when the first one already ended the
    // scan.
    int first_unscanned;  // index into argv, the program name being 0
};

class OptionScan : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionScan, SetsTheLinkSettingsAsTheGrammarSays)
{
    const OptionCase &c = GetParam();
    std::vector<std::string> storage = {"mptupg"};
    storage.insert(storage.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char *> argv;
    for (std::string &s : storage) argv.push_back(&s[0]);
    argv.push_back(nullptr);
    const int argc = static_cast<int>(storage.size());

    LinkSettings settings = start_up_link_settings();
    // first_unscanned_argument and process_command_line_options get the same argv and must stop at
    // the same place: the first gives the index, the second shows by the settings which options
    // took effect.
    EXPECT_EQ(first_unscanned_argument(argc, argv.data()), c.first_unscanned);
    // The result is 1 in every row, also where an option is refused, so it does not tell a caller
    // that the scan ended early.
    EXPECT_EQ(process_command_line_options(argc, argv.data(), settings), 1);
    EXPECT_EQ(settings.port_number, c.port);
    EXPECT_EQ(settings.link_speed.bits_per_second, c.speed);
    EXPECT_EQ(settings.link_speed.loader_code, c.code);
    EXPECT_EQ(settings.link_speed.digit, c.digit);
    // The fields no option touches.
    EXPECT_EQ(settings.switch_speed, 1);
    EXPECT_EQ(settings.ack_timeout, 500);
    EXPECT_EQ(settings.speed_code_address, 222);
}

// An option that ends the scan undoes nothing before it. In "-B7 -BC -B9" the first is taken,
// "-BC" is refused at index 2 and "-B9" is not read, which leaves 9600 with code 0x13 and digit
// '7'.
const OptionCase option_cases[] = {
    {"none", {}, PORT_COM1, 19200, 0x12, '8', 1},
    {"b9_c2_lower_case", {"-b9", "-c2"}, PORT_COM2, 38400, 0x11, '9', 3},
    {"BD", {"-BD"}, PORT_COM1, 115200, 0x01, 'D', 2},
    {"bd_is_the_row_of_D", {"-bd"}, PORT_COM1, 115200, 0x01, 'D', 2},
    {"refused_5_ends_scan_before_C2", {"-B5", "-C2"}, PORT_COM1, 19200, 0x12, '8', 1},
    {"B_alone_refused", {"-B"}, PORT_COM1, 19200, 0x12, '8', 1},
    {"refused_B_keeps_earlier_speed", {"-B7", "-BC", "-B9"}, PORT_COM1, 9600, 0x13, '7', 2},
    {"C1_ends_scan", {"-C1", "-B9"}, PORT_COM1, 19200, 0x12, '8', 1},
    {"C_alone_ends_scan", {"-C", "-B9"}, PORT_COM1, 19200, 0x12, '8', 1},
    {"H_ends_scan", {"-B7", "-H", "-C2"}, PORT_COM1, 9600, 0x13, '7', 2},
    {"dash_alone_ends_scan", {"-", "-C2"}, PORT_COM1, 19200, 0x12, '8', 1},
    {"argument_without_dash_first", {"010005", "-B9"}, PORT_COM1, 19200, 0x12, '8', 1},
    {"argument_without_dash_later", {"-C2", "x", "-B9"}, PORT_COM2, 19200, 0x12, '8', 2},
    {"trailing_characters_ignored", {"-B8x", "-c2x"}, PORT_COM2, 19200, 0x12, '8', 3},
    {"later_option_overrides", {"-Ba", "-BD"}, PORT_COM1, 115200, 0x01, 'D', 3},
    {"ba_is_the_row_of_A", {"-ba"}, PORT_COM1, 57600, 0x02, 'A', 2},
    {"slash_is_not_an_option", {"/B9"}, PORT_COM1, 19200, 0x12, '8', 1},
};

INSTANTIATE_TEST_SUITE_P(Arguments, OptionScan, ::testing::ValuesIn(option_cases),
                         [](const ::testing::TestParamInfo<OptionCase> &param_info) { return std::string(param_info.param.label); });

// Every row must agree with itself: the loader's divisor code gives the row's
// speed, and the digit that opens the service protocol names the same speed.
TEST(LinkSpeedTable, EveryRowIsConsistent)
{
    const long loader_clock = 230400;
    // By reference, because the last check compares the address of row with the pointer
    // find_link_speed returns; a copy would have another address.
    for (const LinkSpeed &row : link_speed_table) {
        SCOPED_TRACE(std::string("option ") + row.digit);
        // Bits 4 and 5 choose the prescaler and bits 0 to 2 the power of two. Code 0x12 gives
        // prescaler 3 and power 4, and 230400 / 12 is 19200; code 0x01 gives 1 and 2, hence
        // 115200.
        const int prescaler_bits = (row.loader_code >> 4) & 0x3;
        // The next line knows only two settings, 0 for 1 and 1 for 3; any other would be worked
        // out as 3.
        ASSERT_TRUE(prescaler_bits == 0 || prescaler_bits == 1);
        const long prescaler = prescaler_bits == 0 ? 1 : 3;
        const long power = 1L << (row.loader_code & 0x7);
        EXPECT_EQ(loader_clock / (prescaler * power), row.bits_per_second);
        // Integer division drops a remainder, so without this a code that only comes near the
        // speed could pass the check above.
        EXPECT_EQ(loader_clock % (prescaler * power), 0);

        const std::string digit(1, row.digit);
        // The digit is read as hexadecimal: '8' is index 8, 'A' is 10 and 'D' is 13.
        const long index = std::stol(digit, nullptr, 16);
        EXPECT_EQ(link_speed_index(row), index);
        EXPECT_EQ(line_speed_of_index(index), row.bits_per_second);
        EXPECT_EQ(find_link_speed(static_cast<char>(std::tolower(row.digit))), &row) << "the lower case is the same row";
    }
}

// The help texts list the rows as the table holds them.
TEST(LinkSpeedTable, ListForTheHelpText)
{
    EXPECT_EQ(link_speed_list(), "1 600, 2 1200, 3 2400, 4 3600, 6 7200, 7 9600, 8 19200 (the default), 9 38400, "
                                 "A 57600, D 115200");
}

TEST(LinkSpeedTable, RefusesCharactersWithoutARow)
{
    // Line-speed indices without a row (300, 4114, 76800, 96000) and others.
    for (const char *refused : {"-B0", "-B5", "-BB", "-Bb", "-BC", "-Bc", "-BE", "-B?"}) {
        // The strings are held in variables because argv needs writable characters that last
        // through the call.
        std::string program = "mptupg", option = refused;
        char *argv[] = {&program[0], &option[0], nullptr};
        LinkSettings settings = start_up_link_settings();
        process_command_line_options(2, argv, settings);
        // Speed, code and digit are all checked against the start-up row, so a refused option may
        // not change even one of them.
        EXPECT_EQ(settings.link_speed.bits_per_second, 19200) << refused;
        EXPECT_EQ(settings.link_speed.loader_code, 0x12) << refused;
        EXPECT_EQ(settings.link_speed.digit, '8') << refused;
    }
}

TEST(LinkDevice, ANamedDeviceComesBeforeTheEnvironmentForItsPortOnly)
{
    const EnvironmentOverride com1("MPTUPG_COM1", "/dev/ttyUSB0"), com2("MPTUPG_COM2", "/dev/ttyUSB1");
    LinkSettings com1_settings = start_up_link_settings();
    // Copied before a device is named, so the path set below belongs to the second settings alone
    // and the first still take theirs from MPTUPG_COM1.
    LinkSettings com2_settings = com1_settings;
    com2_settings.port_number = PORT_COM2;
    com2_settings.device_path = "/dev/serial/by-id/usb-radio";
    EXPECT_EQ("/dev/ttyUSB0", link_device_path(com1_settings));
    EXPECT_EQ("/dev/serial/by-id/usb-radio", link_device_path(com2_settings));
    // With no device named, the port number decides again, and PORT_COM2 leads to MPTUPG_COM2.
    com2_settings.device_path.clear();
    EXPECT_EQ("/dev/ttyUSB1", link_device_path(com2_settings));
}

}  // namespace
