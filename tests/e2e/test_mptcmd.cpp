// mptcmd against radiosim, as a technician runs them: the bootstrap strings,
// reads and writes confirmed by the radio's memory file, the command layer's
// refusals, and the RESULT and DATA lines with the exit status.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/hex_bytes.h"
#include "tests/support/program_runner.h"
#include "tests/support/packed_image_fixture.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/srecord_text.h"

namespace {

// The tests run mptcmd as a child process and compare its exit status and reduced output with
// literal lines. Those that need a radio start radiosim first, as a second process on a
// pseudo-terminal whose path reaches mptcmd through MPTUPG_COM1. Both share one scratch directory,
// which also holds the memory file radiosim writes when it stops. A test therefore calls
// start_radio() before mptcmd(), and saved_memory() only after its last run.
const std::string MPTCMD = std::string(MPT_BINARY_DIR) + "/mptcmd";
const std::string RADIOSIM = std::string(MPT_BINARY_DIR) + "/radiosim";

// Offsets in radiosim's memory file: internal EEPROM, external EEPROM from
// 0x0200, FLASH.
constexpr size_t MEMORY_FILE_EXTERNAL = 512;
// The external part is 0x8000 bytes long, so FLASH begins at 512 + 0x8000 = 0x8200.
constexpr size_t MEMORY_FILE_FLASH = 512 + 0x8000;


// The radio is declared after the scratch directory and so is destroyed before it, while its
// working directory still exists.
class MptcmdTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test starts without its
    // directory and packed image.
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        ASSERT_TRUE(write_packed_fixture());
    }

    // The assertion leaves only this helper, not the calling test. On a repeated call the new
    // process is created before the old one is destroyed, so loops call stop() first to keep two
    // radios off one memory file.
    void start_radio(const std::vector<std::string> &extra = {})
    {
        std::vector<std::string> args{"--memory", memory_file()};
        args.insert(args.end(), extra.begin(), extra.end());
        radio = std::make_unique<RadiosimProcess>(RADIOSIM, args, scratch.path());
        ASSERT_FALSE(radio->slave_path().empty()) << "radiosim gave no terminal";
    }

    // Its output as scripts read it: the leading "RESULT <code>" of each
    // result line (the command and the words after it are for the technician).
    ProgramRun mptcmd(const std::vector<std::string> &args)
    {
        // Without start_radio() the port is a path that does not exist; the test of a port that
        // does not open relies on this.
        const std::string port = radio ? radio->slave_path() : "/nonexistent/tty";
        ProgramRun run = run_program(MPTCMD, args, scratch.path(), {{"MPTUPG_COM1", port}});
        run.out = leading_result_lines(run.out);
        return run;
    }

    std::string memory_file() const { return scratch.file("radio.mem"); }

    // Stops the radio, which saves its memories, and reads them.
    Bytes saved_memory()
    {
        // A non-fatal check, since the fatal form cannot be used in a function that returns a
        // value. A radio must have been started, or this dereferences null.
        EXPECT_EQ(radio->stop(), 0);
        std::ifstream in(memory_file(), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    ScratchDir scratch;
    std::unique_ptr<RadiosimProcess> radio;
};

TEST_F(MptcmdTest, BootstrapsTheRadioAndPrintsTheReplyFrame)
{
    for (const char *option : {"-B8", "-BD"}) {
        SCOPED_TRACE(option);
        start_radio();
        // The speed letter also ends the open command: "-BD" gives "01030D".
        const std::string digit(1, option[2]);
        const ProgramRun run = mptcmd({option, "010005", "0C0100000000VOSK_BTS", "01030" + digit,
                                       "0C0000000000VOSK_EXT", "03F119"});
        // The last byte of the frame is the inverted low byte of the sum: F3 + 19 = 10C, and 0C
        // inverted is F3.
        EXPECT_EQ(run.out, "RESULT 0\nRESULT 0\nRESULT 0\nRESULT 0\nRESULT 0\nDATA F3190000F3\n") << run.err;
        EXPECT_EQ(run.status, 0);
        radio->stop();
    }
}

TEST_F(MptcmdTest, ReadsAndWritesTheRadiosMemories)
{
    start_radio();
    const Bytes record{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x10, 0x32, 0x54};
    const Bytes internal{0xDE, 0xAD, 0xBE, 0xEF};
    // A read or write is type, memory, eight digits of address and four of byte count, then the
    // data: 05 02 000081F5 000B writes 11 bytes at 0x81F5 of the external EEPROM. Each write is
    // followed by its read, except the internal one, which the second run reads.
    ProgramRun run = mptcmd({"010005", "0C0100000000VOSK_BTS", "010308", "0C0000000000VOSK_EXT", "03F119",
                             "0502000081F5000B" + hex_of(record), "0402000081F5000B",
                             "0503000000100004" + hex_of(internal), "03F21540",
                             "05050000100000021234", "0405000010000002"});
    EXPECT_EQ(run.out,
              "RESULT 0\nRESULT 0\nRESULT 0\nRESULT 0\nRESULT 0\nDATA F3190000F3\n"
              "RESULT 0\nRESULT 0\nDATA " + hex_of(record) + "\n"
              "RESULT 0\nRESULT 0\nDATA F3150000F7\n"
              "RESULT 0\nRESULT 0\nDATA 1234\n")
        << run.err;
    EXPECT_EQ(run.status, 0);

    // The loader is still running: a second run opens the service protocol only.
    run = mptcmd({"010308", "0403000000100004"});
    EXPECT_EQ(run.out, "RESULT 0\nRESULT 0\nDATA DEADBEEF\n") << run.err;

    const Bytes memory = saved_memory();
    // Fatal, because the iterators below would otherwise run past the end of a short file.
    ASSERT_EQ(memory.size(), MEMORY_FILE_FLASH + 0x100000);
    EXPECT_EQ(Bytes(memory.begin() + 0x10, memory.begin() + 0x14), internal);
    // 512 + 0x81F5 - 0x200 = 0x81F5, and 11 bytes from there end at 0x8200: the record fills the
    // very end of the external EEPROM.
    const size_t record_at = MEMORY_FILE_EXTERNAL + 0x81F5 - 0x200;
    EXPECT_EQ(Bytes(memory.begin() + static_cast<long>(record_at), memory.begin() + static_cast<long>(record_at) + 11),
              record);
    // The third byte still holds the erased value FF, which shows that the two-byte write stopped
    // where it should.
    EXPECT_EQ(Bytes(memory.begin() + MEMORY_FILE_FLASH + 0x1000, memory.begin() + MEMORY_FILE_FLASH + 0x1003),
              (Bytes{0x12, 0x34, 0xFF}));
}

// A slow link as a real line runs it: radiosim takes every byte's wire time.
// At 3600 bits/s each of the two long replies takes 0.73 s to come.
TEST_F(MptcmdTest, ReadsALongRangeOverAPacedSlowLink)
{
    start_radio({"--pace", "--loader-at", "3600"});
    // No bootstrap is sent, so -B4 and 010304 must match the speed radiosim's loader was started
    // at. The count 0200 is 512 bytes, printed as 1024 digits, all 0 in a fresh EEPROM.
    const ProgramRun run = mptcmd({"-B4", "010304", "0402000002000200"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "RESULT 0\nRESULT 0\nDATA " + std::string(1024, '0') + "\n");
}

TEST_F(MptcmdTest, PrintsTheCommandLayersRefusals)
{
    start_radio({"--loader-at", "19200"});
    // Each case is a new mptcmd, so no protocol is open until its own type-01 command; that is why
    // 03F119 alone gives 16. The last four digits before any data are the count: 0401 is 1025
    // bytes and 0000 none, both refused with 22, while a count of 0002 without data gives 23.
    struct Case {
        std::vector<std::string> commands;
        std::string out;
    } cases[] = {
        {{"03F119"}, "RESULT 16\n"},
        {{"010105", "03F119"}, "RESULT 13\n"},
        {{"01030E"}, "RESULT 37\n"},
        {{"06"}, "RESULT 14\n"},
        {{"FF"}, "RESULT 14\n"},
        {{"1"}, "RESULT 53\n"},
        {{"010308", "0100050"}, "RESULT 0\nRESULT 53\n"},
        {{"010308", "040300000000"}, "RESULT 0\nRESULT 53\n"},
        {{"010308", "0C"}, "RESULT 0\nRESULT 53\n"},
        {{"010308", "0C0100000000AB"}, "RESULT 0\nRESULT 53\n"},
        {{"010308", "040400000000000A"}, "RESULT 0\nRESULT 21\n"},
        {{"010308", "041300000000000A"}, "RESULT 0\nRESULT 21\n"},
        {{"010308", "0403000000000401"}, "RESULT 0\nRESULT 22\n"},
        {{"010308", "0503000000000000"}, "RESULT 0\nRESULT 22\n"},
        {{"010308", "0503000000000002"}, "RESULT 0\nRESULT 23\n"},
        {{"010308", "0503000000000002ABC"}, "RESULT 0\nRESULT 57\n"},
        // The first refusal ends the run: the read after it is never sent.
        {{"010308", "040400000000000A", "0403000000000010"}, "RESULT 0\nRESULT 21\n"},
    };
    for (const Case &c : cases) {
        const ProgramRun run = mptcmd(c.commands);
        EXPECT_EQ(run.out, c.out) << c.commands.back() << run.err;
        EXPECT_EQ(run.status, 1) << c.commands.back();
    }
}

// A radio that confirms a write it never makes: only --verify tells, by the
// command's result and its words; a good radio passes the read-back.
TEST_F(MptcmdTest, VerifyReadsBackWhatAWriteOrAProgrammingPutInTheRadio)
{
    {
        // The inner block closes the stream, so the text is on disk before mptcmd reads it.
        std::ofstream srec(scratch.file("part.srec"));
        srec << srec_data('2', 0x1000, Bytes(32, 0x5A)) << "\nS804000000FB\n";
    }
    const std::string write = "0502000003000002ABCD";
    const std::string program = "0C0500000000part.srec";
    const std::vector<std::string> eeprom_fault = {"--fault", "drop_write_at=0x0300", "--fault", "drop_write_memory=0"};
    // The fault options number the memories differently from the commands: 0 goes with the
    // command's 02, 4 with its 05. Address 0x1010 lies inside the 32 bytes from 0x1000, and the
    // whole write covering it is dropped, so the first difference is reported at 0x01000.
    const std::vector<std::string> flash_fault = {"--fault", "drop_write_at=0x1010", "--fault", "drop_write_memory=4"};
    struct Case {
        const char *what;
        std::vector<std::string> faults;
        std::vector<std::string> args;
        std::string out;
        // Empty where the run must succeed: the exit status expected below is derived from it, and
        // searching for an empty string matches any output.
        std::string words;  // on the 213 line
    } cases[] = {
        {"EEPROM taken at its word", eeprom_fault, {"010308", write}, "RESULT 0\nRESULT 0\n", ""},
        {"EEPROM read back", eeprom_fault, {"--verify", "010308", write}, "RESULT 0\nRESULT 213\n",
         "RESULT 213 " + write + " RADIO MEMORY DIFFERS FROM WHAT WAS WRITTEN: "
         "external EEPROM at 0x0300: expected AB, found 00: try again"},
        {"FLASH taken at its word", flash_fault, {"010308", program}, "RESULT 0\nRESULT 0\n", ""},
        {"FLASH read back", flash_fault, {"010308", program, "--verify"}, "RESULT 0\nRESULT 213\n",
         "FLASH at 0x01000: expected 5A, found FF"},
        {"good radio read back", {}, {"--verify", "010308", write, program}, "RESULT 0\nRESULT 0\nRESULT 0\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Memories saved by the case before must not be there for this one.
        std::remove(memory_file().c_str());
        std::vector<std::string> radio_args = {"--loader-at", "19200"};
        radio_args.insert(radio_args.end(), c.faults.begin(), c.faults.end());
        start_radio(radio_args);
        // Calls run_program directly because mptcmd() would cut off the words that this test
        // compares.
        const ProgramRun run = run_program(MPTCMD, c.args, scratch.path(), {{"MPTUPG_COM1", radio->slave_path()}});
        EXPECT_EQ(c.out, leading_result_lines(run.out)) << run.out << run.err;
        EXPECT_EQ(c.words.empty() ? 0 : 1, run.status);
        EXPECT_NE(std::string::npos, run.out.find(c.words)) << run.out;
        radio->stop();
    }
}

TEST_F(MptcmdTest, WithoutACommandPrintsItsUsage)
{
    // No command at all, an option without a command, and an unknown option. All end with 2, apart
    // from the 1 of a refused command, and leave stdout empty for scripts.
    for (const std::vector<std::string> &args : {std::vector<std::string>{}, {"-B8"}, {"-X", "010308"}}) {
        const ProgramRun run = mptcmd(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("usage: "), std::string::npos);
    }
}

TEST_F(MptcmdTest, ReportsAPortThatDoesNotOpen)
{
    // No radio was started. The single RESULT line shows that the second command is not tried
    // after the open fails.
    const ProgramRun run = mptcmd({"010308", "03F119"});
    EXPECT_EQ(run.out, "RESULT 27\n");
    EXPECT_EQ(run.status, 1);
}

}  // namespace
