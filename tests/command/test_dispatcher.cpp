// The command interpreter: command types, lengths, the grammar's refusals and
// the fields they fill, and the opening of a protocol on a serial port.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "command/radio_link.h"
#include "command/link_settings.h"
#include "command/proc_com.h"
#include "command/protkt26.h"
#include "command/protocol.h"
#include "core/hex_text.h"
#include "core/result_codes.h"
#include "platform/interrupt_controller.h"
#include "platform/serial_port.h"
#include "platform/timed_reads.h"
#include "radio/protqdlp.h"
#include "radio/service_protocol.h"
#include "tests/command/recording_protocol.h"
#include "tests/support/env_override.h"
#include "tests/support/scratch_dir.h"

namespace {

// A one-record S-record image, so that a type-0C command naming it gets through
// the image table.
const char SMALL_TEXT_IMAGE[] = "S104000001FA\nS9030000FC\n";

class Dispatcher : public ::testing::Test {
protected:
    RadioLink link{start_up_link_settings(), service_link_makers()};  // the radio's port and protocol, its settings as the options leave them

    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        auto recorder = std::make_unique<RecordingProtocol>();
        current = recorder.get();
        link.use_protocol(std::move(recorder));
    }
    void TearDown() override
    {
        link.close_protocol();
        // Converted images are erased while their directory is still current.
        for (int slot = 0; slot < IMAGE_TABLE_SLOTS; ++slot) link.images().delete_table_entry(slot);
    }

    // The bare name lands in the scratch directory, where a program command will look for it. A
    // failed ASSERT_NE marks the test as failed but returns only from this helper.
    void write_file(const char *name, const std::string &text)
    {
        FILE *f = std::fopen(name, "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }

    ScratchDir scratch;
    RecordingProtocol *current = nullptr;
};

struct CodeCase {
    const char *label;
    std::string command;
    int code;
};

class DispatcherCodes : public Dispatcher, public ::testing::WithParamInterface<CodeCase> {};

// The recorder's operations return 0 unless told otherwise, so a code other than RESULT_OK here
// was given before or by the parsing of the command.
TEST_P(DispatcherCodes, GivesTheCodeOfTheFirstFailingCheck)
{
    EXPECT_EQ(process_command(link, GetParam().command.c_str()), GetParam().code);
    EXPECT_EQ(link.protocol(), current) << "only a type-01 command replaces the object";
}

// Many rows come in pairs, the last accepted value beside the first refused one: read length 0400
// is 1024 and passes, 0401 does not. FFFF counts as negative. Write data is measured in whole
// pairs of digits: for length 2, ABC holds one pair and fails, while ABCDE holds two and passes.
// In the 1049 and 1050 option rows, the 7 taken off is the length of " -T1 -F", which counts
// towards the limit. Option field 10000 would become 0 if cut to 16 bits, yet it is refused.
const CodeCase code_cases[] = {
    {"open_of_seven_characters", "0100050", RESULT_WRONG_LENGTH},
    {"one_reads_as_open", "1", RESULT_WRONG_LENGTH},
    {"type_06", "06", RESULT_BAD_COMMAND_TYPE},
    {"type_0D", "0D", RESULT_BAD_COMMAND_TYPE},
    {"type_FF", "FF", RESULT_BAD_COMMAND_TYPE},
    {"empty", "", RESULT_BAD_COMMAND_TYPE},
    {"raw_too_short", "02", RESULT_WRONG_LENGTH},
    {"raw_reply_too_short", "03", RESULT_WRONG_LENGTH},
    {"raw_one_digit", "031", RESULT_OK},
    {"raw_33_characters", "03" + std::string(33, 'A'), RESULT_OK},
    {"raw_34_characters", "03" + std::string(34, 'A'), RESULT_WRONG_LENGTH},
    {"read_512", "0403000000000200", RESULT_OK},
    {"read_1024", "0403000000000400", RESULT_OK},
    {"read_1025", "0403000000000401", RESULT_BAD_LENGTH},
    {"read_length_0", "0403000000000000", RESULT_BAD_LENGTH},
    {"read_negative_length", "040300000000FFFF", RESULT_BAD_LENGTH},
    {"read_field_04", "040400000000000A", RESULT_BAD_MEMORY_FIELD},
    {"read_field_13", "041300000000000A", RESULT_BAD_MEMORY_FIELD},
    {"read_field_0D", "040D00000000000A", RESULT_BAD_MEMORY_FIELD},
    {"read_field_0C", "040C00000000000A", RESULT_OK},
    {"read_field_negative", "04-100000000000A", RESULT_BAD_MEMORY_FIELD},
    {"read_field_leading_blank", "04 300000000000A", RESULT_OK},
    {"read_too_short", "040300000000", RESULT_WRONG_LENGTH},
    {"write_even_digits", "0503000000000002ABCD", RESULT_OK},
    {"write_odd_digits", "0503000000000002ABC", RESULT_DATA_LENGTH_MISMATCH},
    {"write_odd_digits_whole_pairs", "0503000000000002ABCDE", RESULT_OK},
    {"write_too_many_digits", "0503000000000002ABCDEF", RESULT_DATA_LENGTH_MISMATCH},
    {"write_no_data", "0503000000000002", RESULT_NO_DATA_TEXT},
    {"write_blanks_only", "0503000000000002 \t\n", RESULT_NO_DATA_TEXT},
    {"write_data_after_blanks", "0503000000000002 \tABCD EF", RESULT_OK},
    {"write_field_0A_measured", "050A000000000002ABC", RESULT_DATA_LENGTH_MISMATCH},
    {"write_field_07_not_measured", "0507000000000002ABC", RESULT_OK},
    {"write_too_short", "050300000000000", RESULT_WRONG_LENGTH},
    {"program_alone", "0C", RESULT_WRONG_LENGTH},
    {"program_14_characters", "0C0100000000AB", RESULT_WRONG_LENGTH},
    {"program_field_04", "0C0400000000ABC", RESULT_BAD_MEMORY_FIELD},
    {"program_field_0D", "0C0D00000000ABC", RESULT_BAD_MEMORY_FIELD},
    {"program_name_blank", "0C0100000000   ", RESULT_NO_IMAGE_NAME},
    {"program_missing_text_file", "0C0100000000NO_SUCH_FILE", RESULT_TEXT_IMAGE_UNREADABLE},
    {"program_name_1049", "0C0100000000" + std::string(1049, 'N'), RESULT_TEXT_IMAGE_UNREADABLE},
    {"program_name_1050", "0C0100000000" + std::string(1050, 'N'), RESULT_WRONG_LENGTH},
    {"option_without_dash", "0C -T1 FABC", RESULT_BAD_OPTION_PREFIX},
    {"option_unknown_letter", "0C -T1 -XABC", RESULT_BAD_OPTION_LETTER},
    {"option_dash_alone", "0C -T1 - -FABC", RESULT_BAD_OPTION_LETTER},
    {"option_without_name", "0C -T1", RESULT_NO_IMAGE_NAME},
    {"option_empty_name", "0C -T1 -F", RESULT_NO_IMAGE_NAME},
    {"option_without_field", "0C -FABC", RESULT_BAD_MEMORY_FIELD},
    {"option_field_04", "0C -T4 -FABC", RESULT_BAD_MEMORY_FIELD},
    {"option_field_wrapping_16_bits", "0C -T10000 -FABC", RESULT_BAD_MEMORY_FIELD},
    // More digits than a long holds: strtol stops at its limit, and one more
    // must not be added to that.
    {"option_field_of_17_digits", "0C -T10000000000000001 -FABC", RESULT_BAD_MEMORY_FIELD},
    {"option_field_of_40_digits", "0C -T" + std::string(40, 'F') + " -FABC", RESULT_BAD_MEMORY_FIELD},
    {"option_field_most_negative", "0C -T-8000000000000000 -FABC", RESULT_BAD_MEMORY_FIELD},
    {"option_prefix_before_letter", "0C -FABC T1", RESULT_BAD_OPTION_PREFIX},
    {"option_text_1049", "0C -T1 -F" + std::string(1049 - 7, 'N'), RESULT_TEXT_IMAGE_UNREADABLE},
    {"option_text_1050", "0C -T1 -F" + std::string(1050 - 7, 'N'), RESULT_WRONG_LENGTH},
};

INSTANTIATE_TEST_SUITE_P(Commands, DispatcherCodes, ::testing::ValuesIn(code_cases),
                         [](const ::testing::TestParamInfo<CodeCase> &param_info) { return std::string(param_info.param.label); });

TEST_F(Dispatcher, ReadCommandFillsItsFields)
{
    // Splits as 04, 03, 1F, 000123, 01FF: type, memory field, D, six digits of address and four of
    // length. The stored field index is the number in the command plus one, so 03 gives 4.
    ASSERT_EQ(current->Receive_Packet("04031F00012301FF"), RESULT_OK);
    EXPECT_EQ(current->command_type, COMMAND_READ);
    EXPECT_EQ(current->memory_field_index, 4);
    EXPECT_EQ(current->reserved_d, 0x1F);
    EXPECT_EQ(current->command_address, 0x000123);
    EXPECT_EQ(current->command_length, 0x1FF);
}

TEST_F(Dispatcher, WriteCommandTakesTheFirstWordAsData)
{
    // Blanks and tabs before the data are skipped and the next blank ends it, so EF is dropped and
    // the two bytes match the length 0002.
    ASSERT_EQ(current->Receive_Packet("0502000002000002\t ABCD EF"), RESULT_OK);
    EXPECT_EQ(current->memory_field_index, 3);
    EXPECT_EQ(current->command_address, 0x200);
    EXPECT_EQ(current->data_bytes, (std::vector<uint8_t>{0xAB, 0xCD}));
}

TEST_F(Dispatcher, RawTextIsTheCommandFromPositionTwo)
{
    ASSERT_EQ(current->Receive_Packet("03F21540"), RESULT_OK);
    EXPECT_EQ(current->command_type, COMMAND_RAW_REPLY);
    EXPECT_EQ(current->raw_text, "F21540");
}

TEST_F(Dispatcher, EveryCommandClearsTheDescriptionFirst)
{
    // The write command fills the data, field index 4 and length 2. The raw command that follows
    // has none of these, so zeros and an empty vector can only come from the clearing.
    ASSERT_EQ(current->Receive_Packet("0503000000000002ABCD"), RESULT_OK);
    ASSERT_EQ(current->Receive_Packet("03F119"), RESULT_OK);
    EXPECT_TRUE(current->data_bytes.empty());
    EXPECT_EQ(current->memory_field_index, 0);
    EXPECT_EQ(current->command_length, 0);
}

TEST_F(Dispatcher, FixedFormProgramCommand)
{
    // The image table looks for the file while the command is parsed, so it has to exist first.
    write_file("ABC", SMALL_TEXT_IMAGE);
    ASSERT_EQ(current->Receive_Packet("0C0100000000ABC"), RESULT_OK);
    EXPECT_EQ(current->memory_field_index, 2);
    EXPECT_EQ(current->requested_image, "ABC");
    ASSERT_NE(current->image_entry, nullptr);
    EXPECT_EQ(current->image_entry->image_name, "ABC");
    EXPECT_EQ(current->image_entry->handle, 0) << "the table leaves no file open";

    // After the type come 03, 12, 3456, 7 and 8: field, D, four digits of block size, then one
    // digit each for V and the force flag. The name starts after the blanks and ends at the next
    // one, so DEF is ignored.
    ASSERT_EQ(current->Receive_Packet("0C0312345678 \tABC DEF"), RESULT_OK);
    EXPECT_EQ(current->memory_field_index, 4);
    EXPECT_EQ(current->reserved_d, 0x12);
    EXPECT_EQ(current->block_size, 0x3456);
    EXPECT_EQ(current->reserved_v, 7);
    EXPECT_EQ(current->force_flag, 8);
    EXPECT_EQ(current->requested_image, "ABC");
}

TEST_F(Dispatcher, OptionFormProgramCommand)
{
    write_file("ABC", SMALL_TEXT_IMAGE);
    // A slash serves as well as a dash, letters may be of either case, a newline separates options
    // as a blank does, and values are hexadecimal. -T3 is overridden by -t5, and 5 plus one gives
    // index 6.
    ASSERT_EQ(current->Receive_Packet("0C -T3 /fABC\n-S200 -r1 -D7 -V2 -t5"), RESULT_OK);
    EXPECT_EQ(current->memory_field_index, 6) << "a repeated option overrides the earlier one";
    EXPECT_EQ(current->requested_image, "ABC");
    EXPECT_EQ(current->block_size, 0x200);
    EXPECT_EQ(current->force_flag, 1);
    EXPECT_EQ(current->reserved_d, 7);
    EXPECT_EQ(current->reserved_v, 2);
    ASSERT_NE(current->image_entry, nullptr);
}

// A value too large for its 16-bit field is the largest the field holds, not
// a small value it wraps round onto.
TEST_F(Dispatcher, OptionValuesBeyondTheirFieldsStopAtTheFieldsLimit)
{
    write_file("ABC", SMALL_TEXT_IMAGE);
    struct Case {
        const char *options;
        int16_t PROTOCOL_BASE::*field;
        int16_t value;
    } cases[] = {
        {"-S10100", &RecordingProtocol::block_size, INT16_MAX},
        {"-S8000", &RecordingProtocol::block_size, INT16_MAX},
        {"-S-20000", &RecordingProtocol::block_size, INT16_MIN},
        {"-R10000", &RecordingProtocol::force_flag, INT16_MAX},
        {"-D123456789ABCDEF0123", &RecordingProtocol::reserved_d, INT16_MAX},
        {"-V-123456789", &RecordingProtocol::reserved_v, INT16_MIN},
        {"-S7FFF", &RecordingProtocol::block_size, INT16_MAX},
        {"-S-8000", &RecordingProtocol::block_size, INT16_MIN},
    };
    for (const Case &c : cases) {
        const std::string command = std::string("0C -T1 -FABC ") + c.options;
        ASSERT_EQ(current->Receive_Packet(command.c_str()), RESULT_OK) << c.options;
        EXPECT_EQ(current->*c.field, c.value) << c.options;
    }
}

TEST_F(Dispatcher, CommandsBeforeAnyProtocolGive16)
{
    // The commands are well formed, so the code comes from the missing protocol alone. No file ABC
    // is written here, which shows that the protocol is checked before the image.
    link.close_protocol();
    for (const char *command : {"03F119", "02F119", "0403000000000200", "0503000000000002ABCD", "0C0100000000ABC"})
        EXPECT_EQ(process_command(link, command), RESULT_NO_PROTOCOL) << command;
}

TEST_F(Dispatcher, RefusedOpenLeavesNoProtocol)
{
    for (const CodeCase &c : {CodeCase{"protocol_01", "010105", RESULT_BAD_PROTOCOL},
                              CodeCase{"speed_0E", "01030E", RESULT_BAD_SPEED_INDEX},
                              CodeCase{"speed_negative", "0103-1", RESULT_BAD_SPEED_INDEX}}) {
        link.use_protocol(std::make_unique<RecordingProtocol>());
        link.interrupt_controller().forget_history();
        EXPECT_EQ(process_command(link, c.command.c_str()), c.code) << c.command;
        EXPECT_EQ(link.protocol(), nullptr) << c.command;
        EXPECT_TRUE(link.interrupt_controller().priority_commands().empty());
        EXPECT_EQ(process_command(link, "03F119"), RESULT_NO_PROTOCOL) << c.command;
    }
}

// A pseudo-terminal pair; the slave path stands for a serial device.
class PseudoTerminal {
public:
    // Each step runs only if the one before it succeeded. After any failure the slave path stays
    // empty, which is what the fixture's SetUp checks for.
    PseudoTerminal()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
            const char *name = ptsname(master_);
            if (name) slave_ = name;
        }
    }
    // The master stays open as long as the object lives, so the slave side has a partner during
    // the whole test.
    ~PseudoTerminal()
    {
        if (master_ >= 0) close(master_);
    }
    const std::string &slave() const { return slave_; }

private:
    int master_ = -1;
    std::string slave_;
};

class OpenProtocol : public Dispatcher {
protected:
    void SetUp() override
    {
        Dispatcher::SetUp();
        ASSERT_FALSE(pty.slave().empty());
        com1 = std::make_unique<EnvironmentOverride>("MPTUPG_COM1", pty.slave());
        com2 = std::make_unique<EnvironmentOverride>("MPTUPG_COM2", pty.slave());
        link.interrupt_controller().forget_history();
    }
    void TearDown() override
    {
        Dispatcher::TearDown();
        com1.reset();
        com2.reset();
    }

    PseudoTerminal pty;
    std::unique_ptr<EnvironmentOverride> com1, com2;
};

TEST_F(OpenProtocol, BootstrapProtocolOnCom1)
{
    ASSERT_EQ(process_command(link, "010005"), RESULT_OK);
    auto *kt26 = dynamic_cast<Protocol_KT26 *>(link.protocol());
    ASSERT_NE(kt26, nullptr);
    EXPECT_EQ(kt26->protocol_field(), PROTOCOL_TYPE_KT26);
    EXPECT_EQ(kt26->speed(), 4114);
    ASSERT_NE(kt26->port(), nullptr);
    EXPECT_EQ(kt26->port()->status(), 0);
    EXPECT_EQ(kt26->port()->line_speed(), 4114);
    EXPECT_EQ(link.uart_fifo().receive_trigger_level, 0);
    EXPECT_EQ(link.uart_fifo().use_transmit_fifo, 0);
    EXPECT_EQ(link.interrupt_controller().priority_commands(), std::vector<int>{0xC0 + PIC_PRIORITY_COM1});

    EXPECT_EQ(process_command(link, "0100050"), RESULT_WRONG_LENGTH);
    EXPECT_EQ(link.protocol(), kt26) << "a refused length keeps the object";
}

TEST_F(OpenProtocol, ServiceProtocolOnCom2WithItsMemoryCodes)
{
    link.settings.port_number = PORT_COM2;
    ASSERT_EQ(process_command(link, "01030D"), RESULT_OK);
    auto *qdlp = dynamic_cast<Protocol_QDLP *>(link.protocol());
    ASSERT_NE(qdlp, nullptr);
    EXPECT_EQ(qdlp->protocol_field(), PROTOCOL_TYPE_QDLP);
    EXPECT_EQ(qdlp->speed(), 115200);
    const uint8_t expected[QDLP_MEMORY_CODES] = {0, 8, 8, 0, 0, 0, 4, 5};
    for (int i = 0; i < QDLP_MEMORY_CODES; ++i) EXPECT_EQ(qdlp->memory_codes[i], expected[i]) << i;
    EXPECT_EQ(link.interrupt_controller().priority_commands(), std::vector<int>{0xC0 + PIC_PRIORITY_COM2});
}

TEST_F(OpenProtocol, PortThatDoesNotOpenGives27AndStaysCurrent)
{
    setenv("MPTUPG_COM1", (scratch.path() + "/no-such-tty").c_str(), 1);
    EXPECT_EQ(process_command(link, "010005"), RESULT_PORT_OPEN_FAILED);
    ASSERT_NE(link.protocol(), nullptr);
    ASSERT_NE(link.protocol()->port(), nullptr);
    EXPECT_LT(link.protocol()->port()->status(), 0);
    EXPECT_EQ(link.interrupt_controller().priority_commands(), std::vector<int>{0xC0 + PIC_PRIORITY_COM1});
}

struct FieldCase {
    const char *text;
    int position, width;
    long value;
};

TEST(HexField, ReadsOnlyItsOwnCharacters)
{
    // Reading stops at the first character that is no hex digit, so 1G gives 1 and G1 gives 0. The
    // width holds even if more digits follow: two characters from position 1 of 12345 give 23. A
    // position past the end gives 0. A leading blank, a minus sign and 0x are accepted, which is
    // how fields such as " 3" and "-1" in the command rows get their values.
    const FieldCase cases[] = {
        {"0C", 0, 2, 0x0C}, {"0c", 0, 2, 0x0C}, {" 5", 0, 2, 5}, {"-1", 0, 2, -1},
        {"1G", 0, 2, 1},    {"G1", 0, 2, 0},    {"12345", 1, 2, 0x23}, {"1", 0, 2, 1},
        {"01", 4, 2, 0},    {"0x12", 0, 4, 0x12},
    };
    for (const FieldCase &c : cases)
        EXPECT_EQ(read_hex_field(c.text, c.position, c.width), c.value) << c.text << " at " << c.position;
}

}  // namespace
