// mptupg's observer of an attempt on the screen model: the technician's two
// answers to another radio's backup, and what a resumed or stored state
// draws.
#include <gtest/gtest.h>

#include "command/radio_link.h"
#include "terminal/terminal_observer.h"
#include "terminal/upgrade_progress.h"
#include "tests/screens/screen_fixture.h"

namespace {

constexpr int BAR_COLUMN = 38;  // the upgrading screen's state bar, row 23
constexpr int BAR_ROW = 23;
constexpr unsigned char FULL_BLOCK = 0xDB;

class TerminalObserverTest : public ScreensTest {
protected:
    int filled_cells() const
    {
        int n = 0;
        while (static_cast<unsigned char>(screen.cell(BAR_COLUMN + n, BAR_ROW)) == FULL_BLOCK) ++n;
        return n;
    }
    RadioLink link;
    TerminalObserver observer{link, UpgradeWork{}, true};
};

TEST_F(TerminalObserverTest, AnotherRadiosBackupGoesOnOnlyAfterTwoYeses)
{
    struct Case {
        const char *what;
        std::deque<std::vector<int>> strikes;
        Answer answer;
    };
    const Case cases[] = {
        {"Y and Y", {{'y'}, {'Y'}}, Answer::go_on},
        {"N", {{'N'}}, Answer::decline},
        {"Y then N", {{'Y'}, {'N'}}, Answer::decline},
        {"ESC", {{27}}, Answer::decline},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        observer.attempt_begun();
        keyboard.strikes = c.strikes;
        EXPECT_EQ(observer.ask(Question{QuestionKind::other_radios_backup, "518TQX0020"}), c.answer);
        if (c.answer == Answer::go_on) {
            // The upgrade goes on under the upgrading screen again.
            EXPECT_EQ(screen.row_text(14).substr(32, 15), "UPGRADING RADIO");
        } else {
            EXPECT_EQ(screen.row_text(12).substr(35, 10), "518TQX0020");
        }
    }
}

TEST_F(TerminalObserverTest, AResumedRadioShowsItsStepAndItsStoredStatesCells)
{
    observer.attempt_begun();
    observer.resumed(2);
    EXPECT_NE(screen.row_text(15).find("Continuing an interrupted upgrade at step 3 of 6"), std::string::npos);
    EXPECT_EQ(filled_cells(), 2);
    observer.state_stored(3);
    EXPECT_EQ(filled_cells(), 3);
    // The next attempt starts with neither.
    observer.attempt_begun();
    EXPECT_EQ(screen.row_text(15).find("Continuing"), std::string::npos);
    EXPECT_EQ(filled_cells(), 0);
}

}  // namespace
