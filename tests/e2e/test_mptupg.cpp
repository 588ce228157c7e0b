// mptupg as a technician meets it: started in a terminal of 80 x 25, keys in,
// screens out, with the simulated radio on a second pseudo-terminal.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/sim_radio.h"
#include "tests/support/mptupg_screens.h"
#include "tests/support/pty_process.h"
#include "tests/support/scratch_dir.h"

namespace {

const std::string BIN = MPT_BINARY_DIR;
constexpr int SCREEN_TIMEOUT_MS = 10000;
constexpr int EXIT_TIMEOUT_MS = 5000;

std::string make_packed_image(const ScratchDir &dir)
{
    const std::string path = dir.file("mpt_stg4.img");
    const std::string command = BIN + "/mkimage --pattern -o " + path + " >/dev/null";
    EXPECT_EQ(0, std::system(command.c_str()));
    return path;
}

void flip_byte(const std::string &path, long offset)
{
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(offset);
    char c = 0;
    f.get(c);
    f.seekp(offset);
    f.put(static_cast<char>(c ^ 0x01));
}

// Keys struck while a screen's tone plays are thrown away, as the technician's
// would be: wait for the tone (the bell marks its start) to be over first.
constexpr int IDLE_TONE_MS = 150;
constexpr int WARNING_TONE_MS = 750;
constexpr int TONE_MARGIN_MS = 400;

struct Mptupg {
    Mptupg(const ScratchDir &dir, PtyProcess::Environment env = {}, std::vector<std::string> args = {})
        : process(BIN + "/mptupg", args, dir.path(), env) {}
    // Sends keys once the tone of the screen now shown has ended.
    void press(const std::string &keys, int tone_ms)
    {
        process.wait_until([](const VtScreen &) { return false; }, tone_ms + TONE_MARGIN_MS);
        process.send(keys);
    }
    PtyProcess process;
};

TEST(Mptupg, WithoutImageFileShowsCode40AndRestoresTheTerminal)
{
    ScratchDir dir(false);
    // Left by an earlier run that was stopped: removed at start; other files,
    // the codeplug backup above all, stay.
    std::ofstream(dir.file("TMP12345.$$$")) << "old image";
    std::ofstream(dir.file("new_ext.img")) << "old transfer file";
    std::ofstream(dir.file("orig_ext.img")) << "a customer's codeplug";
    std::ofstream(dir.file("notes.txt")) << "keep";
    // The archive's too: a codeplug being archived when the program was
    // killed; the archived codeplugs stay.
    ASSERT_EQ(0, mkdir(dir.file("codeplugs").c_str(), 0755));
    std::ofstream(dir.file("codeplugs/TMP4711.$$$")) << "half an archived codeplug";
    std::ofstream(dir.file("codeplugs/0000000001-20260304-102201.img")) << "a customer's codeplug";
    Mptupg app(dir);
    ASSERT_TRUE(app.process.started());
    ASSERT_TRUE(app.process.wait_until(failure_screen_shown, SCREEN_TIMEOUT_MS)) << app.process.output;
    const VtScreen &s = app.process.screen;
    EXPECT_EQ("IMAGE FILE NOT PRESENT", s.text_at(29, 14, 22));
    EXPECT_EQ("Error Code : 40", s.text_at(33, 16, 15));
    EXPECT_FALSE(s.cursor_visible());
    app.press("x", WARNING_TONE_MS);
    EXPECT_EQ(1, app.process.wait_exit(EXIT_TIMEOUT_MS)) << "a start-up failure";
    EXPECT_TRUE(app.process.screen.cursor_visible());
    const struct termios t = app.process.terminal_settings();
    EXPECT_TRUE(t.c_lflag & ECHO);
    EXPECT_TRUE(t.c_lflag & ICANON);
    struct stat st;
    EXPECT_NE(0, stat(dir.file("TMP12345.$$$").c_str(), &st));
    EXPECT_NE(0, stat(dir.file("new_ext.img").c_str(), &st));
    EXPECT_EQ(0, stat(dir.file("orig_ext.img").c_str(), &st));
    EXPECT_EQ(0, stat(dir.file("notes.txt").c_str(), &st));
    EXPECT_NE(0, stat(dir.file("codeplugs/TMP4711.$$$").c_str(), &st));
    EXPECT_EQ(0, stat(dir.file("codeplugs/0000000001-20260304-102201.img").c_str(), &st));
}

TEST(Mptupg, StartUpBarThenIdleScreenThenEscExits)
{
    ScratchDir dir(false);
    make_packed_image(dir);
    // COM1 names a file that is watched: opening it at all would show.
    const std::string port = dir.file("com1");
    std::ofstream(port).put('\0');
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, port.c_str(), IN_OPEN), 0);
    Mptupg app(dir, {{"MPTUPG_COM1", port}});
    ASSERT_TRUE(app.process.wait_until(idle_screen_shown, SCREEN_TIMEOUT_MS)) << app.process.output;

    // The start-up bar, filled from column 29 to 49 of row 23, was drawn before
    // the idle screen cleared it: replay the output up to the first clear after it.
    VtScreen replay;
    const std::string &out = app.process.output;
    const size_t idle = out.find("CAUTION");
    ASSERT_NE(std::string::npos, idle);
    replay.feed(out.substr(0, out.rfind("\x1b[2J", idle)));
    for (int column = 29; column <= 49; ++column) EXPECT_EQ(0xDB, replay.cell(column, 23)) << column;
    EXPECT_EQ(0xB1, replay.cell(50, 23));
    EXPECT_EQ(0xB1, replay.cell(51, 23));
    EXPECT_EQ("Please Wait", replay.text_at(35, 21, 11));

    const VtScreen &s = app.process.screen;
    const struct { int column, row; const char *text; } idle_texts[] = {
        {30, 4, "VARDELIN QX40 SERIES"},
        {28, 6, "MPT RADIO UPGRADE UTILITY"},
        {36, 8, "*********"},
        {37, 10, "CAUTION"},
        {37, 11, "-------"},
        {6, 13, "For mobiles ensure that the supply voltage to the radio is 12.5 +/- 0.25v"},
        {6, 15, "For portables ensure that the supply voltage to the LPX is 13.0 +/- 0.25v"},
        {6, 17, "FLASH memory failure is not covered under warranty."},
        {6, 20, "1) Connect accessory connector to radio."},
        {6, 22, "2) Apply power to radio (mobiles) or turn the radio on (portables)"},
    };
    for (const auto &t : idle_texts)
        EXPECT_EQ(t.text, s.text_at(t.column, t.row, static_cast<int>(std::string(t.text).size())));

    app.press("\x1b", IDLE_TONE_MS);
    EXPECT_EQ(0, app.process.wait_exit(EXIT_TIMEOUT_MS));
    EXPECT_FALSE(app.process.screen.contains("Error Code"));
    char event[sizeof(struct inotify_event) + 256];
    EXPECT_LT(read(watch, event, sizeof event), 0) << "the serial port was opened";
    close(watch);
}

// What the output held up to the last screen clear before text: the screen
// that text's screen replaced.
VtScreen screen_before(const std::string &out, const std::string &text)
{
    VtScreen replay;
    const size_t at = out.find(text);
    if (at != std::string::npos) replay.feed(out.substr(0, out.rfind("\x1b[2J", at)));
    return replay;
}

// The progress cells in whatever locale the technician's terminal has: blocks
// in UTF-8, ASCII elsewhere, and never a byte that a terminal in the C locale
// shows as nothing.
TEST(Mptupg, ProgressBarsAreBlocksInUtf8AndAsciiInOtherLocales)
{
    const struct { const char *locale; unsigned char empty, filled; } cases[] = {
        {"C.UTF-8", 0xB1, 0xDB}, {"C", '-', '#'},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale);
        ScratchDir dir(false);
        make_packed_image(dir);
        Mptupg app(dir, {{"LC_ALL", c.locale}, {"MPTUPG_COM1", dir.file("no-such-port")}});
        ASSERT_TRUE(app.process.wait_until(idle_screen_shown, SCREEN_TIMEOUT_MS)) << app.process.output;
        const VtScreen start_up = screen_before(app.process.output, "CAUTION");
        for (int column = 29; column <= 49; ++column) EXPECT_EQ(c.filled, start_up.cell(column, 23)) << column;
        EXPECT_EQ(c.empty, start_up.cell(50, 23));

        app.press(" ", IDLE_TONE_MS);
        ASSERT_TRUE(app.process.wait_until(failure_screen_shown, SCREEN_TIMEOUT_MS)) << app.process.output;
        const VtScreen upgrading = screen_before(app.process.output, "Error Code");
        EXPECT_EQ("UPGRADING RADIO", upgrading.text_at(33, 14, 15));
        for (int column = 38; column <= 42; ++column) EXPECT_EQ(c.empty, upgrading.cell(column, 23)) << column;
        if (c.filled < 0x80) {
            const std::string &out = app.process.output;
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; }));
        }
        app.press(" ", WARNING_TONE_MS);
        ASSERT_TRUE(app.process.wait_until(idle_screen_shown, SCREEN_TIMEOUT_MS));
        app.press("\x1b", IDLE_TONE_MS);
        EXPECT_EQ(0, app.process.wait_exit(EXIT_TIMEOUT_MS));
    }
}

TEST(Mptupg, PortThatDoesNotOpenGives27ThenIdleAgain)
{
    ScratchDir dir(false);
    make_packed_image(dir);
    Mptupg app(dir, {{"MPTUPG_COM1", dir.file("no-such-port")}});
    ASSERT_TRUE(app.process.wait_until(idle_screen_shown, SCREEN_TIMEOUT_MS));
    app.press(" ", IDLE_TONE_MS);
    ASSERT_TRUE(app.process.wait_until(failure_screen_shown, SCREEN_TIMEOUT_MS)) << app.process.output;
    EXPECT_EQ("COMPUTER SERIAL COMMS PORT ERROR DETECTED", app.process.screen.text_at(20, 14, 41));
    EXPECT_EQ("Error Code : 27", app.process.screen.text_at(33, 16, 15));
    app.press(" ", WARNING_TONE_MS);
    ASSERT_TRUE(app.process.wait_until(idle_screen_shown, SCREEN_TIMEOUT_MS));
    app.press("\x1b", IDLE_TONE_MS);
    EXPECT_EQ(0, app.process.wait_exit(EXIT_TIMEOUT_MS));
}

TEST(Mptupg, DamagedImageFileEndsTheProgram)
{
    const struct { const char *what; int code; } cases[] = {
        {"size", 100}, {"stamp", 101}, {"bit", 102},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir(false);
        const std::string path = make_packed_image(dir);
        if (std::string(c.what) == "size") {
            std::ofstream(path, std::ios::app | std::ios::binary).put('\xFF');
        } else if (std::string(c.what) == "stamp") {
            flip_byte(path, 3);
        } else {
            flip_byte(path, 1000000);
        }
        Mptupg app(dir);
        ASSERT_TRUE(app.process.wait_until(failure_screen_shown, SCREEN_TIMEOUT_MS));
        EXPECT_EQ("INVALID IMAGE FILE DETECTED", app.process.screen.text_at(27, 14, 27));
        EXPECT_EQ("Error Code : " + std::to_string(c.code), app.process.screen.text_at(33, 16, 16));
        app.press(" ", WARNING_TONE_MS);
        EXPECT_EQ(1, app.process.wait_exit(EXIT_TIMEOUT_MS)) << "a start-up failure";
    }
}

// A radio whose memories are all 0 holds a record equal to its own (empty)
// serial number with state byte 0: an inconsistent state, refused.
TEST(Mptupg, KeyWithABlankRadioBootstrapsReadsAndRefusesIt)
{
    ScratchDir dir(false);
    make_packed_image(dir);
    SimRadio radio;
    ASSERT_EQ(0, radio.open());
    radio.start();
    Mptupg app(dir, {{"MPTUPG_COM1", radio.slave_path()}});
    ASSERT_TRUE(app.process.wait_until(idle_screen_shown, SCREEN_TIMEOUT_MS));
    app.press(" ", IDLE_TONE_MS);
    ASSERT_TRUE(app.process.wait_for_text("UPGRADING RADIO", SCREEN_TIMEOUT_MS));
    ASSERT_TRUE(app.process.wait_until(failure_screen_shown, 60000)) << app.process.output;
    EXPECT_FALSE(app.process.screen.contains("Upgrade successfully completed."));
    EXPECT_EQ("Error Code : 202", app.process.screen.text_at(33, 16, 16));
    app.press(" ", WARNING_TONE_MS);
    ASSERT_TRUE(app.process.wait_until(idle_screen_shown, SCREEN_TIMEOUT_MS));
    app.press("\x1b", IDLE_TONE_MS);
    EXPECT_EQ(0, app.process.wait_exit(EXIT_TIMEOUT_MS));
    radio.stop();

    EXPECT_EQ(SimRadio::Mode::Loader, radio.mode());
    EXPECT_TRUE(radio.speed_errors().empty());
    // The internal EEPROM was read: three read frames of memory code 0 from address 0.
    bool read_internal = false;
    for (const auto &frame : radio.service_frames())
        if (frame.size() == 7 && frame[0] == 0xF5 && frame[1] == 0x11 && frame[3] == 0 && frame[4] == 0 && frame[5] == 0)
            read_internal = true;
    EXPECT_TRUE(read_internal);
}

// -B<c> as the technician types it: the loader receives the speed code for the
// link speed at address 222, answers at that speed, and the PC's line follows.
TEST(Mptupg, SpeedOptionSetsTheLoadersSpeedAndTheLine)
{
    const struct { const char *option; long speed; uint8_t code; } cases[] = {
        {"-B8", 19200, 0x12}, {"-B4", 3600, 0x06}, {"-BA", 57600, 0x02}, {"-Bd", 115200, 0x01},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.option);
        ScratchDir dir(false);
        make_packed_image(dir);
        SimRadio radio;
        ASSERT_EQ(0, radio.open());
        radio.start();
        Mptupg app(dir, {{"MPTUPG_COM1", radio.slave_path()}}, {c.option});
        ASSERT_TRUE(app.process.wait_until(idle_screen_shown, SCREEN_TIMEOUT_MS));
        app.press(" ", IDLE_TONE_MS);
        ASSERT_TRUE(app.process.wait_until(failure_screen_shown, 60000)) << app.process.output;
        EXPECT_EQ(c.speed, radio.loader_speed());
        const std::vector<uint8_t> loader = radio.received_loader();
        ASSERT_GT(loader.size(), 222u);
        EXPECT_EQ(c.code, loader[222]);
        EXPECT_TRUE(radio.extension_running());
        EXPECT_TRUE(radio.speed_errors().empty()) << radio.speed_errors().front();
        app.press(" ", WARNING_TONE_MS);
        ASSERT_TRUE(app.process.wait_until(idle_screen_shown, SCREEN_TIMEOUT_MS));
        app.press("\x1b", IDLE_TONE_MS);
        EXPECT_EQ(0, app.process.wait_exit(EXIT_TIMEOUT_MS));
        radio.stop();
    }
}

// A PC held up for a moment in the middle of the bootstrap download (a busy
// machine, a page fault) is no pause that ends the download: the radio that
// knows its download has ended after a quiet line still takes the whole
// loader, at the speed the PC asked for.
TEST(Mptupg, PCHeldUpInTheDownloadStillStartsTheWholeLoader)
{
    constexpr size_t HOLD_AFTER_BYTES = 300;   // past the speed code at 222
    constexpr int HOLD_MS = 40;
    ScratchDir dir(false);
    make_packed_image(dir);
    SimRadio radio;
    ASSERT_EQ(0, radio.open());
    radio.start();
    Mptupg app(dir, {{"MPTUPG_COM1", radio.slave_path()}}, {"-Bd"});
    ASSERT_TRUE(app.process.wait_until(idle_screen_shown, SCREEN_TIMEOUT_MS));
    app.press(" ", IDLE_TONE_MS);
    const bool downloading = app.process.wait_until(
        [&radio](const VtScreen &) { return radio.received_loader().size() >= HOLD_AFTER_BYTES; }, 60000);
    ASSERT_TRUE(downloading) << app.process.output;
    app.process.signal(SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(HOLD_MS));
    app.process.signal(SIGCONT);
    ASSERT_TRUE(app.process.wait_until(failure_screen_shown, 60000)) << app.process.output;
    EXPECT_EQ("Error Code : 202", app.process.screen.text_at(33, 16, 16)) << "the blank radio identified";
    EXPECT_EQ(115200, radio.loader_speed());
    EXPECT_TRUE(radio.extension_running());
    EXPECT_TRUE(radio.speed_errors().empty()) << radio.speed_errors().front();
    app.press(" ", WARNING_TONE_MS);
    ASSERT_TRUE(app.process.wait_until(idle_screen_shown, SCREEN_TIMEOUT_MS));
    app.press("\x1b", IDLE_TONE_MS);
    EXPECT_EQ(0, app.process.wait_exit(EXIT_TIMEOUT_MS));
    radio.stop();
}

// At the idle screen a signal ends the program at once, the terminal as it
// was, with 128 + the signal as a shell reports it.
TEST(Mptupg, SignalRestoresTheTerminal)
{
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        ScratchDir dir(false);
        make_packed_image(dir);
        Mptupg app(dir);
        ASSERT_TRUE(app.process.wait_until(idle_screen_shown, SCREEN_TIMEOUT_MS));
        app.process.signal(signal_number);
        EXPECT_EQ(128 + signal_number, app.process.wait_exit(EXIT_TIMEOUT_MS));
        const struct termios t = app.process.terminal_settings();
        EXPECT_TRUE(t.c_lflag & ECHO);
        EXPECT_TRUE(t.c_lflag & ICANON);
        EXPECT_TRUE(app.process.screen.cursor_visible());
    }
}

}  // namespace
