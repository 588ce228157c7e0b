// The operator stops the program: SIGINT (Ctrl-C), SIGTERM or SIGHUP in the
// middle of an upgrade, and Ctrl-Z / fg. The radio must never be left with
// half a frame, the attempt must be in the service log with where it stood,
// nothing of the run may be left in the directory but the backup, the
// terminal and the port get their settings back, and the next attempt
// finishes the radio.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/radio_profile.h"
#include "sim/sim_frames.h"
#include "sim/sim_radio.h"
#include "tests/e2e/resume_check.h"
#include "tests/e2e/upgrade_bench.h"
#include "tests/e2e/upgrade_frames.h"
#include "tests/support/mptupg_screens.h"
#include "tests/support/program_runner.h"
#include "tests/support/pty_process.h"
#include "tests/support/scratch_dir.h"

namespace {

const std::string BIN = MPT_BINARY_DIR;
constexpr int EXIT_TIMEOUT_MS = 5000;
constexpr int FRAME_TIMEOUT_MS = 60000;
constexpr int SCREEN_TIMEOUT_MS = 10000;
constexpr int STRAGGLER_MS = 200;   // time for the radio to answer a frame the program left
constexpr int IDLE_TONE_MS = 150;
constexpr int TONE_MARGIN_MS = 400;
constexpr uint8_t FLASH_MEMORY_CODE = 4;
constexpr long FLASH_FRAMES_BEFORE_THE_STOP = 8;
constexpr int STOPPED_RESULT = 214;

// Fields of a service log line (servicelog/service_log.h).
constexpr size_t LOG_REACHED = 7;
constexpr size_t LOG_RESULT = 8;
constexpr size_t LOG_WORDS = 9;

// A write frame (FF 17 L L A2 A1 A0 ...) to FLASH, memory code 4 in A2's high nibble.
bool flash_write(const Bytes &frame)
{
    return frame.size() > 4 && frame[0] == 0xFF && frame[1] == 0x17 && (frame[4] >> 4) == FLASH_MEMORY_CODE;
}

long flash_writes(const SimRadio &radio)
{
    long n = 0;
    for (const Bytes &frame : radio.service_frames())
        if (flash_write(frame)) ++n;
    return n;
}

// Every frame the radio began to take is whole, with a good checksum, and was
// answered: none was cut off on the way.
void expect_no_half_frame(const SimRadio &radio)
{
    const auto frames = radio.service_frames();
    for (size_t k = 0; k < frames.size(); ++k) {
        SimFrameAssembler assembler;
        bool whole = false;
        for (size_t i = 0; i < frames[k].size(); ++i) whole = assembler.take(frames[k][i]) && i + 1 == frames[k].size();
        EXPECT_TRUE(whole) << "frame " << k << " came in part: " << frames[k].size() << " bytes";
    }
    EXPECT_EQ(static_cast<long>(frames.size()), radio.frames_handled()) << "a frame was left unanswered";
}

std::vector<std::string> last_log_line(const UpgradeBench &bench)
{
    std::ifstream in(bench.file("mptupg.log"));
    std::string line, last;
    while (std::getline(in, line)) last = line;
    std::vector<std::string> fields;
    std::stringstream fields_in(last);
    for (std::string f; std::getline(fields_in, f, '\t');) fields.push_back(f);
    return fields;
}

// The terminal as the shell had it: cooked, echoing, the cursor shown.
void expect_terminal_restored(PtyProcess &p)
{
    const struct termios t = p.terminal_settings();
    EXPECT_TRUE(t.c_lflag & ICANON);
    EXPECT_TRUE(t.c_lflag & ECHO);
    EXPECT_TRUE(p.screen.cursor_visible());
}

// Watches the program until done holds; false when it did not in time.
bool wait_for_frames(UpgradeBench &bench, const std::function<bool()> &done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FRAME_TIMEOUT_MS);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        bench.watch(1);
    }
    return true;
}

TEST(OperatorStop, MidFlashProgrammingStopsBetweenFramesLogsTheStepAndTheNextAttemptFinishes)
{
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        UpgradeBench bench(demo_radio_profile());
        ASSERT_TRUE(bench.ready);
        ASSERT_TRUE(bench.start_program());
        bench.strike_start_key();
        // The signal lands wherever the program is: writing a frame, waiting
        // for its answer, or between two.
        ASSERT_TRUE(wait_for_frames(bench, [&] { return flash_writes(bench.radio) >= FLASH_FRAMES_BEFORE_THE_STOP; }))
            << bench.screen();
        bench.program().signal(signal_number);
        EXPECT_EQ(128 + signal_number, bench.program().wait_exit(EXIT_TIMEOUT_MS));
        expect_terminal_restored(bench.program());

        std::this_thread::sleep_for(std::chrono::milliseconds(STRAGGLER_MS));
        expect_no_half_frame(bench.radio);
        EXPECT_EQ(2, record_state(bench.memories())) << "the radio keeps the state it reached";
        const std::vector<std::string> line = last_log_line(bench);
        ASSERT_GT(line.size(), LOG_WORDS);
        EXPECT_EQ(std::to_string(STOPPED_RESULT), line[LOG_RESULT]);
        EXPECT_EQ("2", line[LOG_REACHED]);
        EXPECT_EQ("stopped by the operator while programming FLASH", line[LOG_WORDS]);
        const std::vector<std::string> left = codeplug_leftovers(bench);
        EXPECT_TRUE(left.empty()) << left.front();

        // The technician switches the radio off and on and starts again.
        bench.radio.power_cycle();
        ASSERT_TRUE(bench.start_program());
        const Attempt next = bench.attempt();
        ASSERT_EQ(0, next.code) << next.screen;
        expect_upgraded(bench, bench.memories());
        EXPECT_EQ(0, bench.exit_program());
    }
}

// While the new codeplug goes into the radio its transfer file is on disk:
// the stop removes it and keeps the backup, from which the next attempt
// converts the codeplug again.
TEST(OperatorStop, WhileTheCodeplugIsProgrammedRemovesTheTransferFileAndKeepsTheBackup)
{
    const long codeplug_frame = recorded_frame("demo", Step::CodeplugWrite, 0);
    ASSERT_GE(codeplug_frame, 0);
    ASSERT_GE(codeplug_frame, 0);
    // The radio holds back its answer to the first codeplug frame, so that
    // the program is sure to be waiting for it when the signal comes.
    SimFaults faults;
    faults.no_ack_at_frame = codeplug_frame;
    UpgradeBench bench(demo_radio_profile(), faults);
    ASSERT_TRUE(bench.ready);
    ASSERT_TRUE(bench.start_program());
    bench.strike_start_key();
    ASSERT_TRUE(wait_for_frames(bench, [&] {
        return static_cast<long>(bench.radio.service_frames().size()) > codeplug_frame;
    })) << bench.screen();
    ASSERT_TRUE(bench.has_file("new_ext.img")) << "no transfer file while the codeplug is programmed";
    bench.program().signal(SIGTERM);
    EXPECT_EQ(128 + SIGTERM, bench.program().wait_exit(EXIT_TIMEOUT_MS));
    expect_terminal_restored(bench.program());

    EXPECT_FALSE(bench.has_file("new_ext.img"));
    EXPECT_TRUE(bench.has_file("orig_ext.img"));
    EXPECT_EQ(4, record_state(bench.memories()));
    const std::vector<std::string> line = last_log_line(bench);
    ASSERT_GT(line.size(), LOG_WORDS);
    EXPECT_EQ(std::to_string(STOPPED_RESULT), line[LOG_RESULT]);
    EXPECT_EQ("stopped by the operator while converting the codeplug", line[LOG_WORDS]);

    bench.radio.power_cycle();
    ASSERT_TRUE(bench.start_program());
    const Attempt next = bench.attempt();
    ASSERT_EQ(0, next.code) << next.screen;
    expect_upgraded(bench, bench.memories());
    EXPECT_EQ(0, bench.exit_program());
}

// Ctrl-Z at the idle screen: the shell gets a cooked terminal while the
// program is stopped; after fg the keyboard is raw again and the screen is
// drawn afresh over what the shell wrote.
TEST(OperatorStop, CtrlZGivesTheShellACookedTerminalAndFgRedrawsTheScreen)
{
    ScratchDir dir(false);
    ASSERT_EQ(0, std::system((BIN + "/mkimage --pattern -o " + dir.file("mpt_stg4.img") + " >/dev/null").c_str()));
    PtyProcess p(JOB_SHELL, {BIN + "/mptupg"}, dir.path(), {{"MPTUPG_COM1", "/nonexistent/ttyS9"}});
    ASSERT_TRUE(p.wait_until(idle_screen_shown, SCREEN_TIMEOUT_MS)) << p.output;
    EXPECT_FALSE(p.terminal_settings().c_lflag & ICANON);

    p.send("\x1a");  // Ctrl-Z
    ASSERT_TRUE(p.wait_for_output("[stopped]", SCREEN_TIMEOUT_MS)) << p.output;
    expect_terminal_restored(p);

    p.forget_output();
    p.signal(SIGUSR1);  // fg
    ASSERT_TRUE(p.wait_for_output("CAUTION", SCREEN_TIMEOUT_MS)) << "the screen was not drawn again";
    EXPECT_TRUE(idle_screen_shown(p.screen));
    EXPECT_NE(std::string::npos, p.output.find("\x1b[2J")) << "drawn over, not afresh";
    const struct termios raw = p.terminal_settings();
    EXPECT_FALSE(raw.c_lflag & ICANON);
    EXPECT_FALSE(raw.c_lflag & ECHO);

    // Still the program it was: ESC on the idle screen leaves it.
    p.pause(IDLE_TONE_MS + TONE_MARGIN_MS);
    p.send("\x1b");
    EXPECT_EQ(0, p.wait_exit(EXIT_TIMEOUT_MS));
    expect_terminal_restored(p);
}

// mptcmd stopped while it programs FLASH: the command under way ends with 214
// between two frames, the port has its settings back, and the exit status
// tells the signal.
TEST(OperatorStop, MptcmdStopsBetweenFramesAndPutsThePortBack)
{
    for (const int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        ScratchDir dir(false);
        ASSERT_EQ(0, std::system((BIN + "/mkimage --pattern -o " + dir.file("mpt_stg4.img") + " >/dev/null").c_str()));
        SimRadio radio;
        radio.start_with_loader_at = 19200;
        ASSERT_EQ(0, radio.open());
        radio.start();
        // The port as another program left it: line mode (no echo, which would
        // answer the radio) at 2400 bits/s.
        const auto port_settings = [&](const struct termios *set) {
            struct termios t {};
            const int fd = open(radio.slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            EXPECT_GE(fd, 0);
            if (set != nullptr) tcsetattr(fd, TCSANOW, set);
            tcgetattr(fd, &t);
            close(fd);
            return t;
        };
        struct termios line_mode = port_settings(nullptr);
        line_mode.c_lflag |= ICANON;
        cfsetspeed(&line_mode, B2400);
        const struct termios before = port_settings(&line_mode);
        ASSERT_TRUE(before.c_lflag & ICANON);

        int out[2];
        ASSERT_EQ(0, pipe2(out, O_CLOEXEC));
        const pid_t pid = program_runner_detail::spawn(BIN + "/mptcmd", {"010308", "0C0500000000MIRL_J"}, dir.path(),
                                                       {{"MPTUPG_COM1", radio.slave_path()}}, out[1], -1);
        close(out[1]);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FRAME_TIMEOUT_MS);
        while (flash_writes(radio) < FLASH_FRAMES_BEFORE_THE_STOP && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GE(flash_writes(radio), FLASH_FRAMES_BEFORE_THE_STOP);
        kill(pid, signal_number);
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        EXPECT_EQ(128 + signal_number, program_runner_detail::exit_status(status));
        std::string printed;
        char buffer[256];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) printed.append(buffer, static_cast<size_t>(n));
        close(out[0]);
        EXPECT_NE(std::string::npos, printed.find("RESULT " + std::to_string(STOPPED_RESULT) + " 0C0500000000MIRL_J"))
            << printed;

        std::this_thread::sleep_for(std::chrono::milliseconds(STRAGGLER_MS));
        expect_no_half_frame(radio);
        const struct termios after = port_settings(nullptr);
        EXPECT_EQ(before.c_lflag, after.c_lflag);
        EXPECT_EQ(before.c_iflag, after.c_iflag);
        EXPECT_EQ(before.c_oflag, after.c_oflag);
        EXPECT_EQ(cfgetospeed(&before), cfgetospeed(&after));
        radio.stop();
    }
}

}  // namespace
