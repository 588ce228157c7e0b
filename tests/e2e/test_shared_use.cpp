// Two programs that meet, as they do in a depot: two mptupg started in one
// working directory, and a second program on the port of a running one. The
// second is refused before it touches anything; the first goes on as if it
// were alone. The real programs, with build/radiosim as the radio.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <future>
#include <string>
#include <vector>

#include "platform/directory_lock.h"
#include "platform/lock_holders.h"
#include "tests/support/mptupg_screens.h"
#include "tests/support/program_runner.h"
#include "tests/support/pty_process.h"
#include "tests/support/scratch_dir.h"

namespace {

const std::string BIN = MPT_BINARY_DIR;
const std::string MPTUPG = BIN + "/mptupg";
const std::string MPTCMD = BIN + "/mptcmd";
const std::string RADIOSIM = BIN + "/radiosim";
constexpr int SCREEN_TIMEOUT_MS = 10000;
constexpr int UPGRADE_TIMEOUT_MS = 60000;
constexpr int EXIT_TIMEOUT_MS = 5000;
// Keys struck while the idle screen's tone plays are thrown away.
constexpr int IDLE_TONE_WAIT_MS = 150 + 400;
const std::string BUSY = "device busy: another program has it open";

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

void make_packed_image(const ScratchDir &dir)
{
    const std::string command = BIN + "/mkimage --pattern -o " + dir.file("mpt_stg4.img") + " >/dev/null";
    ASSERT_EQ(0, std::system(command.c_str()));
}

// mptupg on its idle screen, its tone over, ready for a key.
bool ready(PtyProcess &mptupg)
{
    if (!mptupg.wait_until(idle_screen_shown, SCREEN_TIMEOUT_MS)) return false;
    mptupg.pause(IDLE_TONE_WAIT_MS);
    return true;
}

bool file_exists(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

std::string busy_words(const std::string &device, long pid)
{
    return device + ": " + BUSY + " (pid " + std::to_string(pid) + ")";
}

// The pid that holds the port's lock, once one does (within a few seconds); else 0.
long port_lock_holder(const std::string &port)
{
    struct stat st {};
    if (stat(port.c_str(), &st) != 0) return 0;
    for (int i = 0; i < 1000; ++i) {
        if (const long pid = flock_holder_pid(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)))
            return pid;
        usleep(2000);
    }
    return 0;
}

std::string program_name(long pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// One directory with its packed image file, two radios, and an mptupg on the
// first radio waiting at its idle screen.
class TwoRadiosOneDirectory : public ::testing::Test {
protected:
    void SetUp() override
    {
        make_packed_image(dir);
        ASSERT_FALSE(radio.slave_path().empty());
        ASSERT_FALSE(other_radio.slave_path().empty());
        upgrade_ = std::make_unique<PtyProcess>(MPTUPG, std::vector<std::string>{"-BD", "--port", radio.slave_path()},
                                                dir.path(), PtyProcess::Environment{});
        ASSERT_TRUE(ready(*upgrade_)) << upgrade_->output;
    }

    ScratchDir dir{false};
    RadiosimProcess radio{RADIOSIM, {"--demo"}, dir.path()};
    RadiosimProcess other_radio{RADIOSIM, {"--demo"}, dir.path()};
    std::unique_ptr<PtyProcess> upgrade_;
};

// Two radios on two ports, both mptupg in one directory: they would share
// orig_ext.img and new_ext.img. The second ends at start-up and says why.
TEST_F(TwoRadiosOneDirectory, TheSecondMptupgEndsAtStartUpTouchingNothingAndTheFirstUpgradesOn)
{
    PtyProcess &first = *upgrade_;
    // The first one's temporary image: the second must not sweep it away.
    const std::string in_use = dir.file("TMP00001.$$$");
    std::ofstream(in_use) << "an image the first run converted";

    PtyProcess second(MPTUPG, {"-BD", "--port", other_radio.slave_path()}, dir.path(), {});
    EXPECT_EQ(1, second.wait_exit(EXIT_TIMEOUT_MS));
    EXPECT_TRUE(has(second.output, "mptupg: another mptupg (pid " + std::to_string(first.pid()) +
                                       ") is using this directory; each port needs its own directory"))
        << second.output;
    EXPECT_FALSE(has(second.output, "VARDELIN")) << "no screen drawn";
    EXPECT_TRUE(file_exists(in_use));
    EXPECT_FALSE(file_exists(dir.file("mptupg.log")));

    first.send(" ");
    EXPECT_TRUE(first.wait_until(success_screen_shown, UPGRADE_TIMEOUT_MS)) << first.output;
}

// mptcmd in the directory of a running mptupg: its start-up sweep would take
// away the upgrade's temporary files (a backup on its way to orig_ext.img
// among them). It leaves them, and still runs its commands.
TEST_F(TwoRadiosOneDirectory, MptcmdLeavesTheTemporaryFilesOfAnUpgradeInItsDirectory)
{
    PtyProcess &upgrade = *upgrade_;
    const std::string in_use = dir.file("TMP00001.$$$");
    std::ofstream(in_use) << "the upgrade's backup, not yet renamed";

    const ProgramRun run = run_program(MPTCMD, {"--port", other_radio.slave_path(), "010005"}, dir.path(), {});
    EXPECT_EQ("RESULT 0 010005\n", run.out) << run.err;
    EXPECT_TRUE(file_exists(in_use));

    upgrade.send("\x1b");
    EXPECT_EQ(0, upgrade.wait_exit(EXIT_TIMEOUT_MS));
    // With the directory free again, the sweep runs as before.
    EXPECT_EQ("RESULT 0 010005\n", run_program(MPTCMD, {"--port", other_radio.slave_path(), "010005"}, dir.path(), {}).out);
    EXPECT_FALSE(file_exists(in_use));
}

// mptcmd only looks whether an upgrade holds the directory: run where no
// mptupg ever ran, it leaves no lock file behind.
TEST(OneMptupgPerDirectory, MptcmdMakesNoLockFileWhereThereIsNone)
{
    ScratchDir dir(false);
    RadiosimProcess radio(RADIOSIM, {"--demo"}, dir.path());
    ASSERT_FALSE(radio.slave_path().empty());
    const ProgramRun run = run_program(MPTCMD, {"--port", radio.slave_path(), "010005"}, dir.path(), {});
    EXPECT_EQ("RESULT 0 010005\n", run.out) << run.err;
    EXPECT_FALSE(file_exists(dir.file(DIRECTORY_LOCK_FILE)));
}

// A second mptupg (another directory) started on the port of an upgrade in
// progress, and mptcmd on it afterwards: both refused with 27 and the holder's
// pid; the upgrade ends as it would have alone.
TEST(OneProgramPerPort, AnUpgradeKeepsItsPortFromASecondMptupgAndFromMptcmd)
{
    ScratchDir dir(false), other_dir(false);
    make_packed_image(dir);
    make_packed_image(other_dir);
    RadiosimProcess radio(RADIOSIM, {"--demo"}, dir.path());
    ASSERT_FALSE(radio.slave_path().empty());
    const std::string port = radio.slave_path();
    PtyProcess first(MPTUPG, {"-BD", "--port", port}, dir.path(), {});
    PtyProcess second(MPTUPG, {"-BD", "--port", port}, other_dir.path(), {});
    ASSERT_TRUE(ready(first)) << first.output;
    ASSERT_TRUE(ready(second)) << second.output;

    first.forget_output();
    first.send(" ");
    ASSERT_TRUE(first.wait_for_output("UPGRADING RADIO", SCREEN_TIMEOUT_MS)) << first.output;
    ASSERT_EQ(static_cast<long>(first.pid()), port_lock_holder(port));
    second.send(" ");
    ASSERT_TRUE(second.wait_until(failure_screen_shown, SCREEN_TIMEOUT_MS)) << second.output;
    EXPECT_EQ("Error Code : 27", second.screen.text_at(33, 16, 15));
    const std::string words = busy_words(port, first.pid());
    EXPECT_EQ(words, second.screen.text_at(5, 20, static_cast<int>(words.size())));

    ASSERT_TRUE(first.wait_until(success_screen_shown, UPGRADE_TIMEOUT_MS)) << first.output;
    // Between radios mptupg keeps the port open: still its own.
    const ProgramRun run = run_program(MPTCMD, {"--port", port, "010308", "03F119"}, other_dir.path(), {});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("RESULT 27 010308 COMPUTER SERIAL COMMS PORT ERROR DETECTED: " + words + "\n", run.out);

    // Let go at the exit.
    first.pause(IDLE_TONE_WAIT_MS);
    first.send(" ");
    ASSERT_TRUE(ready(first)) << first.output;
    first.send("\x1b");
    EXPECT_EQ(0, first.wait_exit(EXIT_TIMEOUT_MS));
    EXPECT_EQ("RESULT 0 010005\n", run_program(MPTCMD, {"--port", port, "010005"}, other_dir.path(), {}).out);
}

// A second mptcmd used to open the port under the first, set the bootstrap's
// speed and send into the first one's exchange.
TEST(OneProgramPerPort, ASecondMptcmdIsRefusedAndTheFirstRunsToItsEnd)
{
    ScratchDir dir(false);
    make_packed_image(dir);
    // The loader already running, the bytes at their wire time: four reads of
    // 512 bytes take about a second at 19200 bits/s.
    RadiosimProcess radio(RADIOSIM, {"--demo", "--pace", "--loader-at", "19200"}, dir.path());
    const std::string port = radio.slave_path();
    ASSERT_FALSE(port.empty());
    const std::vector<std::string> reads = {"--port", port, "010308", "0403000000000200", "0403000000000200",
                                            "0403000000000200", "0403000000000200"};
    auto first = std::async(std::launch::async, [&] { return run_program(MPTCMD, reads, dir.path(), {}); });

    const long holder = port_lock_holder(port);
    ASSERT_NE(0, holder) << "the first mptcmd did not take the port";
    EXPECT_EQ("mptcmd", program_name(holder));
    const ProgramRun second =
        run_program(MPTCMD, {"--port", port, "010005", "0C0100000000VOSK_BTS"}, dir.path(), {});
    EXPECT_EQ(1, second.status);
    EXPECT_EQ("RESULT 27 010005 COMPUTER SERIAL COMMS PORT ERROR DETECTED: " + busy_words(port, holder) + "\n",
              second.out);

    // Every read whole and the same: nothing of the second came into the line.
    const ProgramRun run = first.get();
    EXPECT_EQ(0, run.status) << run.out << run.err;
    const size_t data_at = run.out.find("DATA ");
    ASSERT_NE(std::string::npos, data_at) << run.out;
    const std::string data = run.out.substr(data_at, run.out.find('\n', data_at) - data_at);
    EXPECT_EQ(5u + 2 * 512, data.size());
    std::string expected = "RESULT 0\n";
    for (int i = 0; i < 4; ++i) expected += "RESULT 0\n" + data + "\n";
    EXPECT_EQ(expected, leading_result_lines(run.out));
}

}  // namespace
