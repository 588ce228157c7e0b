// mptcmd as the technician and support use it: the words after each result,
// the commands skipped, --port, the wire trace that decodes back to what the
// radio saw, and the progress line on a terminal only.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/sim_radio.h"
#include "tests/support/program_runner.h"
#include "tests/support/pty_process.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/wire_trace.h"

namespace {

// These tests run mptcmd as a child process against a SimRadio living in the test itself, so they
// can inject faults and compare its transcript with the trace mptcmd wrote. The radio is opened in
// SetUp but started by each test that needs it, after its faults and loader speed are set; the
// transcript is read only after stop(). The environment names dead devices, so a run reaches the
// radio only through --port. Result lines are compared with their words, not just their codes.
const std::string BIN = MPT_BINARY_DIR;
const std::string MPTCMD = BIN + "/mptcmd";
const std::vector<std::string> BOOTSTRAP = {"010005", "0C0100000000VOSK_BTS", "010308", "0C0000000000VOSK_EXT",
                                            "03F119"};
const std::string NO_PORT = "/nonexistent/ttyS9";

// The left operand is taken by value and becomes the result, so neither argument changes. Braced
// lists have no type to add, hence the spelled-out vectors in the calls.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

class MptcmdTechnician : public ::testing::Test {
protected:
    // mkimage writes the packed image into the directory mptcmd runs in, where it is found by its
    // bare name.
    void SetUp() override
    {
        const std::string command = BIN + "/mkimage --pattern -o " + dir.file("mpt_stg4.img") + " >/dev/null";
        ASSERT_EQ(0, std::system(command.c_str()));
        ASSERT_EQ(0, radio.open());
    }
    ProgramRun mptcmd(const std::vector<std::string> &args)
    {
        // Both COM ports name a missing device, so a run that succeeds proves that --port was
        // used.
        return run_program(MPTCMD, args, dir.path(), {{"MPTUPG_COM1", NO_PORT}, {"MPTUPG_COM2", NO_PORT}});
    }

    ScratchDir dir{false};
    SimRadio radio;
};

TEST_F(MptcmdTechnician, EachResultLineCarriesItsCommandAndAFailureItsWords)
{
    // The first of three commands fails on the port, which leaves the two that stderr counts.
    const ProgramRun no_port = mptcmd({"010005", "0C0100000000VOSK_BTS", "010308"});
    EXPECT_EQ("RESULT 27 010005 COMPUTER SERIAL COMMS PORT ERROR DETECTED: " + NO_PORT +
                  ": no such device: check the cable and --list-ports\n",
              no_port.out);
    EXPECT_TRUE(has(no_port.err, "2 commands not run after the failure of 010005")) << no_port.err;
    EXPECT_EQ(1, no_port.status);

    // Set before start(), so that it applies to the first bytes sent. The open succeeds and the
    // loader transfer fails, leaving three of the five bootstrap commands.
    radio.faults.missing_echo_at = 5;
    radio.start();
    const ProgramRun no_echo = mptcmd(std::vector<std::string>{"--port", radio.slave_path()} + BOOTSTRAP);
    EXPECT_EQ("RESULT 0 010005\n"
              "RESULT 36 0C0100000000VOSK_BTS COMUNICATIONS ERROR DETECTED: "
              "No answer: check the accessory cable and switch the radio off and on\n",
              no_echo.out);
    EXPECT_TRUE(has(no_echo.err, "3 commands not run after the failure of 0C0100000000VOSK_BTS")) << no_echo.err;
}

// A reply garbled at the link's speed: the words name the next slower -B
// speed, where there is one.
TEST_F(MptcmdTechnician, AGarbledReplyNamesTheNextSlowerSpeedThatExists)
{
    // The next slower speed is not always one digit down: -B6 leads to -B4 and -BD to -BA. Nothing
    // is below -B1, so its words end without advice.
    struct Case {
        const char *option;
        long speed;
        const char *words;
    } cases[] = {
        {"-B8", 19200, "Garbled answer: check the accessory cable, or try a lower speed (-B7)"},
        {"-B6", 7200, "Garbled answer: check the accessory cable, or try a lower speed (-B4)"},
        {"-BD", 115200, "Garbled answer: check the accessory cable, or try a lower speed (-BA)"},
        {"-B1", 600, "Garbled answer: check the accessory cable"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        SimRadio line;
        ASSERT_EQ(0, line.open());
        // No bootstrap is run, so the loader must already be at the option's speed. Opening the
        // protocol succeeds despite the fault, so frame 0 is the answer to the read.
        line.start_with_loader_at = c.speed;
        line.faults.bad_checksum_at_frame = 0;
        line.start();
        // Skipping the two characters of "-B" leaves the speed letter: "-BD" gives "01030D".
        const std::string open = std::string("01030") + (c.option + 2);
        const ProgramRun run = mptcmd({c.option, "--port", line.slave_path(), open, "0402000002000004"});
        // The whole output is compared, so a speed suggested after -B1 would fail the test.
        EXPECT_EQ("RESULT 0 " + open + "\nRESULT 32 0402000002000004 COMUNICATIONS ERROR DETECTED: " + c.words + "\n",
                  run.out);
    }
}

// A damaged S-record file is named with its line, so that the technician can
// look at it; two records that lost the line end between them are refused.
TEST_F(MptcmdTechnician, ARefusedSRecordFileIsNamedWithItsLine)
{
    std::ofstream(dir.file("loader.srec")) << "S00600004844521B\nS104000001FAS104000102F8\nS9030000FC\n";
    radio.start();
    const ProgramRun run = mptcmd({"--port", radio.slave_path(), "010005", "0C0100000000loader.srec"});
    EXPECT_EQ("RESULT 0 010005\n"
              "RESULT 26 0C0100000000loader.srec UNEXPECTED ERROR DETECTED: "
              "loader.srec: line 2: characters after the checksum (a lost line end?)\n",
              run.out);
    EXPECT_EQ(1, run.status);
}

// A command string that cannot be carried out says what to correct; a file
// that is not there or not right says where it was looked for and what was found.
TEST_F(MptcmdTechnician, AFailureLineSaysWhatToCorrectAndWhatWasFound)
{
    // In order: an unknown protocol, an unknown type, a read before any open, and a file that is
    // not there.
    const struct {
        std::vector<std::string> commands;
        std::string last_line;
    } cases[] = {
        {{"010905"}, "RESULT 13 010905 UNEXPECTED ERROR DETECTED: "
                     "Correct the command string: a type-01 command opens protocol 00 or 03"},
        {{"0600"}, "RESULT 14 0600 UNEXPECTED ERROR DETECTED: "
                   "Correct the command string: its type is 01, 02, 03, 04, 05 or 0C"},
        {{"0403000000000010"}, "RESULT 16 0403000000000010 UNEXPECTED ERROR DETECTED: "
                               "No protocol is open: begin with a type-01 command (010005 or 01030X)"},
        {{"010005", "0C0100000000app.s19"}, "RESULT 20 0C0100000000app.s19 UNEXPECTED ERROR DETECTED: "
                                            "app.s19: not found in " + dir.path()},
    };
    radio.start();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.commands.back());
        const ProgramRun run = mptcmd(std::vector<std::string>{"--port", radio.slave_path()} + c.commands);
        EXPECT_EQ(1, run.status);
        // The added line end makes sure that nothing follows the expected words; has() lets an
        // earlier RESULT line come before them.
        EXPECT_TRUE(has(run.out, c.last_line + "\n")) << run.out;
    }

    // The packed image file of the wrong size: the size it has.
    std::ofstream(dir.file("mpt_stg4.img"), std::ios::binary | std::ios::trunc) << std::string(1000, '\0');
    // Runs last because the image made in SetUp has just been overwritten with 1000 zero bytes.
    const ProgramRun wrong_size = mptcmd({"--port", radio.slave_path(), "010005", "0C0100000000VOSK_BTS"});
    EXPECT_TRUE(has(wrong_size.out, "RESULT 100 0C0100000000VOSK_BTS INVALID IMAGE FILE DETECTED: "
                                    "mpt_stg4.img: wrong size: 1000 bytes, it must be "))
        << wrong_size.out;
}

TEST_F(MptcmdTechnician, PortNamesTheDeviceOfTheChosenComInPlaceOfTheEnvironment)
{
    radio.start();
    // Covers both spellings of the option, and both the default COM port and the one chosen with
    // -C2.
    for (const std::vector<std::string> &options :
         {std::vector<std::string>{"--port", radio.slave_path()}, {"-C2", "--port=" + radio.slave_path()}}) {
        SCOPED_TRACE(options.front());
        // The previous pass left the loader running; the bootstrap needs the radio as it is after
        // switching on.
        radio.power_cycle();
        const ProgramRun run = mptcmd(options + BOOTSTRAP);
        EXPECT_EQ(0, run.status) << run.out << run.err;
        EXPECT_TRUE(has(run.out, "RESULT 0 03F119\nDATA F3190000F3\n")) << run.out;
        EXPECT_EQ("", run.err) << "no progress line when stderr is no terminal";
    }
}

TEST_F(MptcmdTechnician, TheTraceDecodesBackToTheBytesTheRadioSaw)
{
    radio.start();
    const std::string trace = dir.file("wire.trace");
    const ProgramRun run = mptcmd(std::vector<std::string>{"--port", radio.slave_path(), "--trace", trace} +
                                  BOOTSTRAP + std::vector<std::string>{"0403000000000010"});
    ASSERT_EQ(0, run.status) << run.out << run.err;
    // The radio must have stopped before its transcript is read.
    radio.stop();

    const WireTrace traced = read_wire_trace(trace);
    EXPECT_TRUE(traced.well_formed);
    EXPECT_TRUE(traced.times_grow);
    std::vector<TracedByte> seen;
    for (const SimTranscriptEntry &e : radio.transcript()) seen.push_back({e.from_pc, e.byte, e.pc_line_speed});
    // Direction, value and line speed of each byte must agree in order, so a byte lost, added or
    // logged at the wrong speed fails.
    EXPECT_EQ(seen, traced.bytes);

    // The first frame's checksum can be followed by hand: F1 + 19 = 10A, and 0A inverted is F5.
    for (const char *frame : {"> 19200 raw F119 length 3 (start the loader extension), checksum ok F119F5",
                              "< 19200 status F3 length 5, checksum ok ",
                              "> 19200 read memory 03 internal EEPROM address 0x000 length 16, checksum ok ",
                              "< 19200 reply 11 memory 03 internal EEPROM address 0x000 length 16, checksum ok ",
                              "< 19200 acknowledgement 50", "= 4114 echoed "})
        EXPECT_TRUE(traced.has(frame)) << frame;
    // Bytes that form no request must not be labelled as one.
    EXPECT_FALSE(traced.has("> 19200 write memory 00 RAM address 0x000 length 0, checksum bad"));
}

// A radio that answers one write twice: the repeated answer, still waiting
// when the next request goes out, is thrown away (and shown in the trace), so
// that each request gets its own answer.
TEST_F(MptcmdTechnician, AnAnswerGivenTwiceIsDiscardedAndTheTraceShowsIt)
{
    radio.start_with_loader_at = 19200;
    // Frame 0 is the write, since opening the protocol again succeeds without using up the fault.
    radio.faults.duplicate_reply_at_frame = 0;
    radio.start();
    const std::string trace = dir.file("wire.trace");
    const ProgramRun run = mptcmd({"--port", radio.slave_path(), "--trace", trace, "010308",
                                   "0502000002000004CAFEF00D", "0402000002000004"});
    // The read's data shows that it was not answered by the leftover acknowledgement of the write.
    EXPECT_EQ("RESULT 0 010308\nRESULT 0 0502000002000004CAFEF00D\nRESULT 0 0402000002000004\nDATA CAFEF00D\n",
              run.out) << run.err;
    radio.stop();

    // The radio's answers to the write, as it sent them: the same one twice;
    // the second is the one left waiting.
    std::vector<uint8_t> answers;
    const std::vector<SimTranscriptEntry> wire = radio.transcript();
    size_t pc_runs = 0;
    for (size_t i = 0; i < wire.size(); ++i) {
        // Counts the stretches of PC bytes; radio bytes seen while the count is 1 answer the first
        // request. For P P R R R R P the count is 1 at the first P, four R are collected, and the
        // last P makes it 2.
        if (wire[i].from_pc && (i == 0 || !wire[i - 1].from_pc)) ++pc_runs;
        if (!wire[i].from_pc && pc_runs == 1) answers.push_back(wire[i].byte);
    }
    // The answer was sent twice, so each half is one copy. An odd total would make the halves
    // unequal in length and fail the comparison below.
    const size_t half = answers.size() / 2;
    ASSERT_GT(half, 1u);
    ASSERT_EQ(std::vector<uint8_t>(answers.begin(), answers.begin() + static_cast<long>(half)),
              std::vector<uint8_t>(answers.begin() + static_cast<long>(half), answers.end()));
    std::string answer;
    for (size_t i = half; i < answers.size(); ++i) {
        // Two digits and the terminating null fit.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", answers[i]);
        answer += hex;
    }
    EXPECT_EQ("50", answer.substr(0, 2)) << "an acknowledgement first";
    std::vector<std::string> discarded;
    // rfind from position 0 can match only at the start of the line.
    for (const std::string &line : read_wire_trace(trace).lines)
        if (line.rfind("discarded ", 0) == 0) discarded.push_back(line);
    // Comparing whole vectors also requires that just one discard was logged.
    EXPECT_EQ(std::vector<std::string>{"discarded " + std::to_string(answers.size() - half) + " bytes unread " + answer},
              discarded);
}

TEST_F(MptcmdTechnician, ALongCommandShowsItsProgressOnATerminal)
{
    radio.start();
    // Uses PtyProcess instead of mptcmd(), whose captured stderr is no terminal and so shows no
    // progress.
    PtyProcess run(MPTCMD, {"--port", radio.slave_path(), "010005", "0C0100000000VOSK_BTS"}, dir.path(), {});
    ASSERT_TRUE(run.started());
    EXPECT_EQ(0, run.wait_exit(20000));
    // The two spaces after the name tell the progress line from the RESULT line, which ends right
    // after it.
    EXPECT_TRUE(has(run.output, "VOSK_BTS  ")) << run.output;
    EXPECT_TRUE(has(run.output, " bytes")) << run.output;
    EXPECT_TRUE(has(run.output, "RESULT 0 0C0100000000VOSK_BTS")) << run.output;
}

}  // namespace
