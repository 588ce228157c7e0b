// The keyboard over a pseudo-terminal and the renderer into a pipe.
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ansi_terminal.h"
#include "platform/screen.h"
#include "platform/terminal_keyboard.h"
#include "tests/platform/pty_pair.h"
#include "tests/support/vt_screen.h"

namespace {

// Types at the keyboard through a pseudo-terminal and reads the renderer's bytes back from a pipe,
// so both run on real descriptors with nobody at a terminal. Keystrokes sent with pty.send come
// out of read_key as codes, while the slave's termios flags show whether the terminal was taken
// over and given back. What the renderer writes is collected by drawn() and compared with exact
// escape sequences, or fed to a VtScreen and compared with the model. The fixtures own the
// descriptors, which must stay open until the keyboard or renderer built on them is gone.
class KeyboardOverPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.ok());
        slave = open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(slave, 0);
    }
    void TearDown() override
    {
        if (slave >= 0) close(slave);
    }
    tcflag_t local_flags() const
    {
        struct termios t {};
        // EXPECT, because ASSERT cannot be used in a function that returns a value; after a
        // failure the flags read as 0.
        EXPECT_EQ(tcgetattr(slave, &t), 0);
        return t.c_lflag;
    }

    PtyPair pty;
    // Stays -1 when SetUp stops before the open, and TearDown then closes nothing.
    int slave = -1;
};

TEST_F(KeyboardOverPty, RawWithoutEchoWhileItLivesAndRestoredAfter)
{
    // Echo must be on at the start, or finding it on at the end would prove nothing.
    ASSERT_TRUE(local_flags() & ECHO);
    {
        TerminalKeyboard keyboard(slave);
        EXPECT_TRUE(keyboard.is_terminal());
        const tcflag_t raw = local_flags();
        EXPECT_FALSE(raw & (ECHO | ICANON));
        EXPECT_TRUE(raw & ISIG);  // Ctrl-C still stops the program
    }
    EXPECT_TRUE(local_flags() & ECHO);
    EXPECT_TRUE(local_flags() & ICANON);
}

TEST_F(KeyboardOverPty, KeysReadAsThePcKeyboardGivesThem)
{
    // An extended key takes two reads, 0 and then its scan code: ESC [ A gives 0, 72. Different
    // spellings of one key must agree, as ESC O P and ESC [ [ A both give 0, 59. A lone ESC shares
    // its first byte with these sequences and must still come out as 27.
    const struct {
        const char *typed;
        std::vector<int> keys;
    } cases[] = {
        {"a", {'a'}},
        {"\r", {13}},
        {"\x1b", {27}},
        {"\x1b[A", {0, 72}},
        {"\x1bOB", {0, 80}},
        {"\x1b[1;5C", {0, 77}},
        {"\x1b[H", {0, 71}},
        {"\x1b[6~", {0, 81}},
        {"\x1bOP", {0, 59}},
        {"\x1b[21~", {0, 68}},
        {"\x1b[24~", {0, 134}},
        {"\x1b[[A", {0, 59}},
        {"\x1b[99~x", {0, 0, 'x'}},  // unknown: consumed whole
        {"\x1bx", {27, 'x'}},
    };
    TerminalKeyboard keyboard(slave);
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.typed)));
        // Also catches bytes the case before left unread, since the loop below reads only as many
        // keys as are expected.
        EXPECT_FALSE(keyboard.key_pending());
        ASSERT_TRUE(pty.send(c.typed));
        std::vector<int> got;
        for (std::size_t i = 0; i < c.keys.size(); ++i) got.push_back(keyboard.read_key());
        EXPECT_EQ(got, c.keys);
    }
    EXPECT_FALSE(keyboard.key_pending());
}

TEST(KeyboardAtEndOfInput, ReadsEscAndHasNothingPending)
{
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(write(p[1], "q", 1), 1);
    // With the only write end closed, the reader meets end of input after the 'q' instead of
    // waiting for more.
    close(p[1]);
    TerminalKeyboard keyboard(p[0]);
    EXPECT_FALSE(keyboard.is_terminal());
    EXPECT_TRUE(keyboard.key_pending());
    EXPECT_EQ(keyboard.read_key(), 'q');
    EXPECT_EQ(keyboard.read_key(), KEY_ESC);
    EXPECT_FALSE(keyboard.key_pending());
    close(p[0]);
}

// A program stopped by a signal leaves the terminal as it found it and dies of
// that signal.
TEST_F(KeyboardOverPty, SignalRestoresTheTerminalAndEndsWithTheSignal)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDOUT_FILENO);
        TerminalKeyboard keyboard(slave);
        install_terminal_signal_handlers(nullptr);
        raise(SIGTERM);
        // Reached only if the signal did not end the child; the normal exit then fails WIFSIGNALED
        // in the parent.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    // The flags belong to the terminal and not to a process, so the parent sees through its own
    // descriptor what the child left behind.
    EXPECT_TRUE(local_flags() & ECHO);
}

class RendererIntoPipe : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(pipe(p), 0);
        // The write end stays open in this process, so a read of the empty pipe would block
        // forever; now it fails and ends the loop in drawn().
        ASSERT_EQ(fcntl(p[0], F_SETFL, O_NONBLOCK), 0);
    }
    void TearDown() override
    {
        close(p[0]);
        close(p[1]);
    }
    // Empties the pipe, so each call returns only what was written since the last. Writing and
    // reading share one thread: output between two calls must fit the pipe's buffer, or the write
    // would block.
    std::string drawn()
    {
        std::string out;
        char chunk[4096];
        ssize_t r;
        while ((r = read(p[0], chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<std::size_t>(r));
        return out;
    }
    int p[2] = {-1, -1};
};

TEST_F(RendererIntoPipe, CellsAndCursorAsTheTerminalNeedsThem)
{
    {
        AnsiTerminalRenderer renderer(p[1], true);
        renderer.clear();
        renderer.put(5, 3, 'A');
        renderer.put(6, 3, 'B');  // follows on: no new position
        renderer.put(1, 25, CELL_LIGHT_SHADE);
        renderer.put(2, 25, CELL_FULL_BLOCK);
        renderer.put(3, 25, 0xC4);
        renderer.put(4, 25, 0x07);
        renderer.set_cursor(CursorShape::Hidden);
        renderer.flush();
        // Positions go out row first: put(5, 3) becomes ESC [3;5H. The two block cells become
        // three-byte UTF-8 characters, 0xC4 becomes '-' and the control code 0x07 a blank.
        EXPECT_EQ(drawn(), "\x1b[2J\x1b[H\x1b[3;5HAB\x1b[25;1H\xe2\x96\x91\xe2\x96\x88- \x1b[?25l");
    }
    EXPECT_EQ(drawn(), "\x1b[?25h");  // the cursor comes back at the end
}

// Outside a UTF-8 locale nothing but ASCII goes out: a code-page-437 byte
// would show as nothing in the C locale, or as some other letter in Latin-1.
TEST_F(RendererIntoPipe, OutsideUtf8EveryCellIsDrawnInAscii)
{
    const struct {
        unsigned char cell;
        char drawn;
    } cases[] = {
        {CELL_LIGHT_SHADE, '-'}, {CELL_FULL_BLOCK, '#'}, {0x82, 'e'}, {0x9A, 'U'}, {0xC4, '-'},
        {0xB3, '|'},  {0xDA, '+'}, {0xCD, '='}, {0xE1, 'B'}, {0xFF, ' '}, {'A', 'A'}, {0x1B, ' '},
    };
    AnsiTerminalRenderer ascii(p[1], false);
    // Each cell goes to the same place, so the cursor has moved on and every one needs its
    // position again, as the expected text has it.
    for (const auto &c : cases) ascii.put(1, 1, c.cell);
    ascii.flush();
    std::string expected;
    for (const auto &c : cases) expected += std::string("\x1b[1;1H") + c.drawn;
    EXPECT_EQ(expected, drawn());

    // Every cell of the upper half has a printable stand-in.
    for (int cell = 0x80; cell <= 0xFF; ++cell) ascii.put(1 + (cell & 0x3F), 1 + (cell >> 6), static_cast<unsigned char>(cell));
    ascii.flush();
    // Without the cast, a byte from 0x80 up would be negative where char is signed, and would
    // pass.
    for (char c : drawn()) EXPECT_TRUE(static_cast<unsigned char>(c) < 0x7F) << static_cast<int>(c);
}

// What a terminal shows is what the model holds, after wrapping past column 80
// and a deleted line.
TEST_F(RendererIntoPipe, TerminalShowsWhatTheModelHolds)
{
    AnsiTerminalRenderer renderer(p[1], true);
    Screen screen;
    screen.attach(&renderer);
    screen.clear();
    screen.gotoxy(30, 7);
    screen.cputs("UPGRADING RADIO");
    screen.gotoxy(75, 10);
    // Six characters fit in columns 75 to 80; the other thirteen go on to row 11.
    screen.cputs("wraps past the edge");
    screen.gotoxy(10, 20);
    for (int i = 0; i < 40; ++i) screen.putch(i < 15 ? CELL_FULL_BLOCK : CELL_LIGHT_SHADE);
    screen.gotoxy(1, 5);
    screen.cputs("line to delete");
    // The cursor is still on row 5, so the line just written is the one deleted.
    screen.delete_line();
    screen.gotoxy(80, 25);
    // The last cell of the last row is where a wrap could scroll; if terminal and model differed
    // there, whole rows would no longer match.
    screen.putch('Z');
    screen.attach(nullptr);

    VtScreen terminal;
    terminal.feed(drawn());
    for (int row = 1; row <= SCREEN_ROWS; ++row) EXPECT_EQ(terminal.row_text(row), screen.row_text(row)) << row;
}

}  // namespace
