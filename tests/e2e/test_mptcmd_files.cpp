// mptcmd and the files it is given, with the test holding the other end of the
// serial line so that it sees every byte that would reach a radio: a packed
// image file that cannot be trusted, S-records that contradict themselves and
// names that are no regular files are refused before anything is sent, and
// without waiting; a signal during an S-record conversion leaves no temporary
// image behind, and the next start sweeps away those a killed run left.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/result_codes.h"
#include "tests/images/image_fixtures.h"
#include "tests/platform/pty_pair.h"
#include "tests/support/packed_image_fixture.h"
#include "tests/support/program_runner.h"

namespace {

const std::string MPTCMD = std::string(MPT_BINARY_DIR) + "/mptcmd";
using Clock = std::chrono::steady_clock;

long ms_since(Clock::time_point start)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

class MptcmdFiles : public ImageFilesTest {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        ASSERT_TRUE(line.ok());
    }

    ProgramRun mptcmd(const std::vector<std::string> &args, int timeout_ms = 20000)
    {
        ProgramRun run = run_program(MPTCMD, args, scratch.path(), {{"MPTUPG_COM1", line.slave_path()}}, timeout_ms);
        run.out = leading_result_lines(run.out);
        return run;
    }

    // What reached the line, waiting a little for stragglers.
    std::string sent() const { return line.receive(1, 200); }

    PtyPair line;
};

// ---- Images that cannot be trusted are never sent ----

TEST_F(MptcmdFiles, APackedFileThatFailsItsCheckIsRefusedBeforeAByteIsSent)
{
    struct Case {
        const char *what;
        void (*spoil)(Bytes &);
        int code;
    };
    const Case cases[] = {
        {"cut short", [](Bytes &b) { b.resize(b.size() - 100); }, RESULT_IMAGE_FILE_SIZE},
        {"one byte missing", [](Bytes &b) { b.pop_back(); }, RESULT_IMAGE_FILE_SIZE},
        {"a byte of the loader changed", [](Bytes &b) { b[4 + 0x40] ^= 0x20; }, RESULT_IMAGE_FILE_DAMAGED},
        {"a byte of an application changed", [](Bytes &b) { b[0x10804 + 0x1000] ^= 0x01; },
         RESULT_IMAGE_FILE_DAMAGED},
        {"another build's stamp", [](Bytes &b) { b[3] ^= 0x01; }, RESULT_IMAGE_FILE_STAMP},
    };
    ASSERT_TRUE(write_packed_fixture());
    const Bytes good = read_bytes(PACKED_IMAGE_FILE);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = good;
        c.spoil(bytes);
        write_bytes(PACKED_IMAGE_FILE, bytes);
        for (const char *program : {"0C0100000000VOSK_BTS", "0C0500000000MIRL_J"}) {
            const std::string open = program[3] == '1' ? "010005" : "010308";
            const ProgramRun run = mptcmd({open, program});
            EXPECT_EQ(run.out, "RESULT 0\nRESULT " + std::to_string(c.code) + "\n") << program << run.err;
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(sent(), "") << program;
        }
    }
}

TEST_F(MptcmdFiles, SRecordsThatContradictThemselvesAreRefusedUnsent)
{
    // Two records give the byte at 0x1008 different values.
    write_text("two_minds.srec", {SREC_HEADER, srec_data('1', 0x1000, counting_bytes(16)),
                                  srec_data('1', 0x1008, counting_bytes(8, 0x80)), SREC_END_S1});
    const ProgramRun run = mptcmd({"010308", "0C0500000000two_minds.srec"});
    EXPECT_EQ(run.out, "RESULT 0\nRESULT " + std::to_string(RESULT_BAD_RECORD) + "\n") << run.err;
    EXPECT_EQ(sent(), "");
    EXPECT_TRUE(temporary_images().empty());
}

// A FIFO of the name would block the program for ever in a plain open; a
// directory cannot be read as a file.
TEST_F(MptcmdFiles, NamesThatAreNoRegularFilesAreRefusedAtOnce)
{
    struct Case {
        const char *what;
        const char *name;
        bool fifo;
        std::vector<std::string> commands;
        int code;
    };
    const Case cases[] = {
        {"FIFO as the packed file", PACKED_IMAGE_FILE, true, {"010005", "0C0100000000VOSK_BTS"},
         RESULT_IMAGE_NOT_PRESENT},
        {"directory as the packed file", PACKED_IMAGE_FILE, false, {"010005", "0C0100000000VOSK_BTS"},
         RESULT_IMAGE_NOT_PRESENT},
        {"FIFO as the S-record file", "loader.srec", true, {"010308", "0C0500000000loader.srec"},
         RESULT_TEXT_IMAGE_UNREADABLE},
        {"directory as the S-record file", "loader.srec", false, {"010308", "0C0500000000loader.srec"},
         RESULT_TEXT_IMAGE_UNREADABLE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.fifo ? mkfifo(c.name, 0644) : mkdir(c.name, 0755), 0);
        const auto start = Clock::now();
        const ProgramRun run = mptcmd(c.commands, 5000);
        EXPECT_LT(ms_since(start), 3000) << "the program waited on the name";
        EXPECT_EQ(run.out, "RESULT 0\nRESULT " + std::to_string(c.code) + "\n") << run.err;
        EXPECT_EQ(sent(), "");
        EXPECT_TRUE(temporary_images().empty());
        ASSERT_EQ(c.fifo ? unlink(c.name) : rmdir(c.name), 0);
    }
}

// ---- Temporary images on a signal and at start ----

// An S-record text of an image of size bytes from address 0, in S2 records of
// 32 bytes: large enough that its conversion takes a while.
void write_large_srecord(const char *path, size_t size)
{
    std::vector<std::string> lines{SREC_HEADER};
    Bytes data(32);
    for (size_t at = 0; at < size; at += data.size()) {
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(at / 32 + i);
        lines.push_back(srec_data('2', static_cast<uint32_t>(at), data));
    }
    lines.push_back(SREC_END_S2);
    write_text(path, lines);
}

class MptcmdSignals : public MptcmdFiles {
protected:
    // Starts mptcmd converting the large text, and waits until its temporary
    // image is there.
    pid_t start_conversion()
    {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return -1;
        const pid_t pid = program_runner_detail::spawn(MPTCMD, {"010308", "0C0500000000big.srec"}, scratch.path(),
                                                       {{"MPTUPG_COM1", line.slave_path()}}, out[1], -1);
        close(out[1]);
        output = out[0];
        const auto start = Clock::now();
        while (temporary_images().empty() && ms_since(start) < 10000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return pid;
    }
    // Its exit status after the signal, 128 + the signal when it was killed.
    int wait_for(pid_t pid)
    {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return -1;
        close(output);
        return program_runner_detail::exit_status(status);
    }
    int output = -1;
};

TEST_F(MptcmdSignals, ASignalDuringAConversionLeavesNoTemporaryImage)
{
    write_large_srecord("big.srec", 0x400000);
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        const pid_t pid = start_conversion();
        ASSERT_GT(pid, 0);
        ASSERT_FALSE(temporary_images().empty()) << "the conversion never began";
        kill(pid, signal_number);
        EXPECT_EQ(wait_for(pid), 128 + signal_number);
        EXPECT_EQ(sent(), "") << "the conversion had ended before the signal: make the text larger";
        EXPECT_TRUE(temporary_images().empty());
    }
}

TEST_F(MptcmdSignals, TheNextStartSweepsWhatAKilledRunLeft)
{
    write_large_srecord("big.srec", 0x400000);
    const pid_t pid = start_conversion();
    ASSERT_GT(pid, 0);
    kill(pid, SIGKILL);  // no handler runs: the image stays
    EXPECT_EQ(wait_for(pid), 128 + SIGKILL);
    ASSERT_FALSE(temporary_images().empty());
    write_bytes("tmp7.$$$", {1});         // another run's leftover, in other letters
    write_bytes("TMP123456.$$$", {1});    // not of the program's form: kept
    write_bytes("keep.img", {1});

    const ProgramRun run = mptcmd({"06"});
    EXPECT_EQ(run.out, "RESULT " + std::to_string(RESULT_BAD_COMMAND_TYPE) + "\n");
    const std::vector<std::string> left = temporary_images();
    EXPECT_EQ(left, std::vector<std::string>{"TMP123456.$$$"});
    EXPECT_FALSE(file_exists("tmp7.$$$"));
    EXPECT_TRUE(file_exists("keep.img"));
}

}  // namespace
