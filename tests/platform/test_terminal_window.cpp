// A window that changes size: the renderer draws the whole screen again from
// the model, or one line while the window is too small; the keyboard's wait
// wakes for the change. The kernel's SIGWINCH goes to the terminal's own
// programs, so the test raises it after setting the size.
#include <sys/ioctl.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/ansi_terminal.h"
#include "platform/screen.h"
#include "platform/terminal_keyboard.h"
#include "platform/terminal_window.h"
#include "tests/platform/pty_pair.h"
#include "tests/support/vt_screen.h"

namespace {

// Follows a change of window size to the renderer and to the keyboard's wait, over a
// pseudo-terminal whose size is set at the master. A test sets the size, raises SIGWINCH in its
// own process, and then makes the next screen operation or keyboard wait, whose effect it checks.
// The renderer's output is read back and fed to a new VtScreen. The last two tests use no terminal
// and check how the too-small message is wrapped and placed. The counter outlives each fixture, so
// the test using it sets it to 0 first.
int actions_run = 0;
void count_action() { ++actions_run; }

class WindowChanges : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.ok());
        slave = open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(slave, 0);
        watch_window_changes();
        resize(80, 25);
    }
    void TearDown() override
    {
        // The action is set for the whole process; clearing it here keeps it out of later tests
        // even when an assertion ends one early.
        set_window_change_action(nullptr);
        if (slave >= 0) close(slave);
    }
    void resize(int columns, int rows)
    {
        struct winsize size {};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        ASSERT_EQ(0, ioctl(pty.master(), TIOCSWINSZ, &size));
    }
    // The size is set first, so that whoever acts on the signal already finds the new one. The
    // handler has run by the time raise returns.
    void resize_and_signal(int columns, int rows)
    {
        resize(columns, rows);
        raise(SIGWINCH);
    }
    std::string drawn() { return pty.receive(100000, 200); }

    PtyPair pty;
    int slave = -1;
};

TEST_F(WindowChanges, TheScreenIsDrawnAgainAfterAResizeAndOneLineStandsInWhileTooSmall)
{
    Screen screen;
    AnsiTerminalRenderer renderer(slave, false);
    screen.attach(&renderer);
    renderer.follow_window(&screen);
    screen.clear();
    screen.gotoxy(30, 4);
    screen.cputs("VARDELIN QX40 SERIES");
    // Throws away the first drawing, so that the next read holds only what follows the resize.
    drawn();

    resize_and_signal(60, 20);
    screen.gotoxy(1, 25);
    screen.cputs("drawn while too small");
    VtScreen small;
    small.feed(drawn());
    const std::vector<std::string> lines = wrap_on_words(AnsiTerminalRenderer::too_small_line(60, 20), 60);
    // Guards the indexing below: the message must wrap to exactly two rows at 60 columns.
    ASSERT_EQ(2u, lines.size());
    // Only the message's own length is compared, because row_text fills the row with blanks.
    for (int row = 1; row <= 2; ++row) EXPECT_EQ(lines[row - 1], small.row_text(row).substr(0, lines[row - 1].size()));
    EXPECT_FALSE(small.contains("VARDELIN"));

    resize_and_signal(100, 30);
    screen.cputs("");  // the next operation of the screen
    // Starts blank, so text written before the resize can appear here only if the whole screen was
    // drawn again.
    VtScreen large;
    large.feed(drawn());
    EXPECT_EQ("VARDELIN QX40 SERIES", large.text_at(30, 4, 20));
    EXPECT_EQ("drawn while too small", large.text_at(1, 25, 21)) << "the model went on meanwhile";
    EXPECT_FALSE(large.contains("The window is"));
    // The renderer, declared later, is destroyed before the screen; both links are cut while both
    // objects still exist.
    renderer.follow_window(nullptr);
    screen.attach(nullptr);
}

TEST_F(WindowChanges, TheKeyboardsWaitWakesAndRunsTheAction)
{
    TerminalKeyboard keyboard(slave);
    actions_run = 0;
    set_window_change_action(count_action);
    // The change comes before the wait begins and must not be lost. It is reported once: the
    // second call returns the key.
    resize_and_signal(70, 25);
    EXPECT_EQ(TerminalKeyboard::WINDOW_CHANGED, keyboard.read_key_or_window_change());
    EXPECT_EQ(1, actions_run);
    ASSERT_TRUE(pty.send("k"));
    EXPECT_EQ('k', keyboard.read_key_or_window_change());
    WindowSize size;
    ASSERT_TRUE(window_size(slave, size));
    EXPECT_EQ(70, size.columns);
    EXPECT_EQ(25, size.rows);
}

// The too-small message in a narrow window: no word broken across lines.
TEST(WrapOnWords, BreaksAtBlanksAndCutsOnlyAWordLongerThanTheLine)
{
    // A line may fill the width exactly, as "make the" does at 8. At 4, "window" is cut into
    // "wind" and "ow", and the next word starts a new line. Blanks at the start, at the end and at
    // a break are dropped, and empty text gives no lines.
    const struct {
        const char *text;
        int columns;
        std::vector<std::string> lines;
    } cases[] = {
        {"make the window larger", 80, {"make the window larger"}},
        {"make the window larger", 10, {"make the", "window", "larger"}},
        {"make the window larger", 8, {"make the", "window", "larger"}},
        {"make the window larger", 4, {"make", "the", "wind", "ow", "larg", "er"}},
        {"  two  blanks  ", 5, {"two", "blank", "s"}},
        {"", 10, {}},
        {"The window is 20 x 10; the screen needs 80 x 25: make the window larger.", 20,
         {"The window is 20 x", "10; the screen needs", "80 x 25: make the", "window larger."}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.columns));
        EXPECT_EQ(c.lines, wrap_on_words(c.text, c.columns));
    }
}

TEST(TooSmallText, EachLineOnItsRowFromTheTopAndNoneBelowTheWindow)
{
    VtScreen shown;
    shown.feed(AnsiTerminalRenderer::too_small_text(30, 3, true));
    const std::vector<std::string> lines = wrap_on_words(AnsiTerminalRenderer::too_small_line(30, 3, true), 30);
    // The message must need more than three lines, or there would be none to leave out below the
    // window.
    ASSERT_GT(lines.size(), 3u);
    for (int row = 1; row <= 3; ++row) EXPECT_EQ(lines[row - 1], shown.text_at(1, row, static_cast<int>(lines[row - 1].size())));
    EXPECT_EQ(std::string(80, ' '), shown.row_text(4));
}

}  // namespace
