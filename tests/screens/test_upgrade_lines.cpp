// The lines the screens carry beside their fixed texts: the upgrading
// screen's wait at the link's speed, its progress line drawn cell by cell, the
// resume line; the failure screen's lines for a radio left part-way; the idle
// screen's port and release; the no-answer advice naming the port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen_fixture.h"

namespace {

// Counts the cells the screens put, to see what a redraw costs the terminal.
class CountingRenderer : public ScreenRenderer {
public:
    // Forgets earlier puts as well, so puts counts only what was drawn since the last clear.
    void clear() override { puts.clear(); }
    void put(int column, int row, unsigned char) override { puts.push_back({column, row}); }
    void redraw_rows(const Screen &, int) override {}
    void set_cursor(CursorShape) override {}
    void flush() override {}
    std::vector<std::pair<int, int>> puts;
};

TEST(PleaseWait, TheDefaultSpeedKeepsItsTextOtherSpeedsSayTheirTime)
{
    // Zero stands for no estimate and keeps the fixed text. Below 90 the seconds are rounded to
    // tens but never under 10, so 31 gives 30, 4 gives 10 and 89 gives 90. From 90 on they are
    // rounded to minutes: 90 gives 2, and 4760, a little over 79 minutes, gives 79.
    const struct { long seconds; const char *text; } cases[] = {
        {0, "Please Wait about 3 minutes"},
        {31, "Please Wait about 30 seconds"},
        {4, "Please Wait about 10 seconds"},
        {89, "Please Wait about 90 seconds"},
        {90, "Please Wait about 2 minutes"},
        {302, "Please Wait about 5 minutes"},
        {4760, "Please Wait about 79 minutes"},
    };
    for (const auto &c : cases) EXPECT_EQ(c.text, please_wait_text(c.seconds)) << c.seconds;
}

TEST(ProgressLine, StepWordsPercentageAndTimeLeftInFixedColumns)
{
    // The percent sign is the 40th character and the full line has 55, whatever the length of the
    // step's words. Hours appear only when needed: 130 seconds is 2:10, and 3723 is 1:02:03.
    EXPECT_EQ("programming FLASH                    42%      2:10 left", upgrade_progress_text("programming FLASH", 42, 130));
    EXPECT_EQ("saving and converting the codeplug  100%   1:02:03 left",
              upgrade_progress_text("saving and converting the codeplug", 100, 3723));
    // A negative time means it is not known, and the line then ends at the percent sign.
    EXPECT_EQ("bootstrap                             0%", upgrade_progress_text("bootstrap", 0, -1));
    // Without step words there is no line at all, even though a percentage and a time are given.
    EXPECT_EQ("", upgrade_progress_text("", 50, 10));
}

using UpgradingLines = ScreensTest;

TEST_F(UpgradingLines, TheWaitLineSaysTheTimeAtThisSpeed)
{
    // Set before the screen is shown, because the wait line is written as part of drawing it.
    set_expected_upgrade_seconds(31);
    display_upgrading_radio();
    EXPECT_EQ("Please Wait about 30 seconds", screen.text_at(28, 17, 28));
}

TEST_F(UpgradingLines, OnlyTheCellsThatChangeAreDrawn)
{
    CountingRenderer renderer;
    screen.attach(&renderer);
    display_upgrading_radio();
    display_upgrade_progress("programming FLASH", 41, 131);
    EXPECT_EQ("programming FLASH                    41%      2:11 left",
              screen.text_at(15, UPGRADE_PROGRESS_ROW, 55));
    // Drops the puts of the first drawing, so the count below belongs to the second update alone.
    renderer.puts.clear();
    display_upgrade_progress("programming FLASH", 42, 130);
    // "41" -> "42", "2:11" -> "2:10": two cells.
    EXPECT_EQ(2u, renderer.puts.size());
    renderer.puts.clear();
    // The same values again cost the terminal nothing, so progress may be reported more often than
    // it changes.
    display_upgrade_progress("programming FLASH", 42, 130);
    EXPECT_TRUE(renderer.puts.empty());
    // A shorter line blanks what the longer one left.
    display_upgrade_progress("finishing", 5, -1);
    // The unknown time becomes blanks across the full 55 columns; otherwise the old 2:10 left
    // would still be showing.
    EXPECT_EQ("finishing                             5%               ", screen.text_at(15, UPGRADE_PROGRESS_ROW, 55));
    // The renderer is local to this test and the screen outlives it, so it is detached before it
    // goes away.
    screen.attach(nullptr);
}

TEST_F(UpgradingLines, NothingIsDrawnOnAnotherScreenAndAllComesBackWithTheUpgradingScreen)
{
    display_upgrading_radio();
    // Stored states count from 0 and the steps shown from 1, so state 2 reads as step 3.
    display_resumed_upgrade(2);
    EXPECT_EQ("Continuing an interrupted upgrade at step 3 of 6", screen.text_at(17, UPGRADE_RESUME_ROW, 48));
    // The personalisation warning takes the screen for a while.
    keyboard.strikes = {{'k'}};
    display_corrupted_external_cp();
    // The upgrading screen is not up, so this progress is kept but not drawn. Drawing it would
    // write over the warning; dropping it would leave the line empty when the screen comes back.
    display_upgrade_progress("programming the codeplug", 60, 20);
    EXPECT_EQ(std::string(SCREEN_COLUMNS, ' '), screen.row_text(UPGRADE_PROGRESS_ROW));
    // Redraws the resume line and the latest progress from what was kept, with neither passed in
    // again.
    display_upgrading_radio();
    EXPECT_EQ("Continuing an interrupted upgrade at step 3 of 6", screen.text_at(17, UPGRADE_RESUME_ROW, 48));
    EXPECT_EQ("programming the codeplug             60%      0:20 left", screen.text_at(15, UPGRADE_PROGRESS_ROW, 55));
    // State 0 means nothing is being resumed and wipes the line at once, without redrawing the
    // screen.
    display_resumed_upgrade(0);
    EXPECT_EQ(std::string(SCREEN_COLUMNS, ' '), screen.row_text(UPGRADE_RESUME_ROW));
}

TEST_F(UpgradingLines, ResumeLineForEachStoredState)
{
    // States 1 to 5 name the step after them. Both ends give no text: 0 has nothing under way and
    // 6 is past the last step.
    const struct { int state; const char *text; } cases[] = {
        {1, "Continuing an interrupted upgrade at step 2 of 6"},
        {4, "Continuing an interrupted upgrade at step 5 of 6"},
        {5, "Continuing an interrupted upgrade at step 6 of 6"},
        {0, ""}, {6, ""},
    };
    for (const auto &c : cases) {
        display_upgrading_radio();
        display_resumed_upgrade(c.state);
        // Compares the full row: 16 blanks, the text from column 17, then blanks up to column 80.
        // Leftovers of a longer line would show.
        EXPECT_EQ(std::string(16, ' ') + c.text + std::string(64 - std::string(c.text).size(), ' '),
                  screen.row_text(UPGRADE_RESUME_ROW)) << c.state;
    }
}

using PartWay = ScreensTest;

TEST_F(PartWay, AFailureThatLeavesTheRadioPartWaySaysHowToGoOn)
{
    keyboard.strikes = {{'k'}};
    // The two facts fill different lines: part_way_state gives rows 18 and 19, and link_device is
    // named in the advice on row 20.
    FailureFacts facts;
    facts.link_device = "/dev/ttyUSB0";
    facts.part_way_state = 2;
    display_failure(29, facts);
    expect_screen(banner(4, "********") + std::vector<Placed>{
        {27, 14, "COMUNICATIONS ERROR DETECTED"},
        {33, 16, "Error Code : 29"},
        {5, 18, "The radio is part-way (step 3 of 6): switch it off and on, then press a key"},
        {5, 19, "here to go on (same PC, same directory). Keep orig_ext.img and codeplugs/."},
        {5, 20, "No answer on /dev/ttyUSB0: check the cable, switch the radio off and on"},
        {26, 24, "Press any key to continue ....."},
    });
    // These states give no lines, so a failure with nothing to resume does not tell the operator
    // to go on.
    for (int state : {0, 6, -1}) EXPECT_TRUE(part_way_lines(state).first.empty()) << state;
}

TEST(LinkAdvice, NoAnswerAndGarbledAnswerNameThePort)
{
    FailureFacts facts;
    facts.link_device = "/dev/ttyUSB0";
    // The code picks the wording: 29 and 33 say no answer, 35 a wrong echo, 32 and 34 a garbled
    // answer. Only the first two wordings advise switching the radio off and on.
    EXPECT_EQ("No answer on /dev/ttyUSB0: check the cable, switch the radio off and on", failure_detail(33, facts));
    EXPECT_EQ("Wrong echo on /dev/ttyUSB0: check the cable, switch the radio off and on", failure_detail(35, facts));
    EXPECT_EQ("Garbled answer on /dev/ttyUSB0: check the cable", failure_detail(34, facts));
    // The hint about a lower speed appears only once an option character is given, and that
    // character is put after -B as it stands.
    facts.slower_speed_option = '7';
    EXPECT_EQ("Garbled answer on /dev/ttyUSB0: check the cable, or try a lower speed (-B7)",
              failure_detail(32, facts));
    // A long by-id name keeps its end.
    facts.link_device = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    const std::string line = failure_detail(29, facts);
    // The name is shortened just enough for the line to fill its width exactly. The dots replace
    // its start, since the end tells ports apart and the advice after it has to stay whole.
    EXPECT_EQ(static_cast<size_t>(FAILURE_DETAIL_WIDTH), line.size());
    EXPECT_EQ("No answer on ...", line.substr(0, 16));
    EXPECT_NE(std::string::npos, line.find("-if00-port0: check the cable"));
}

using IdlePort = ScreensTest;

TEST_F(IdlePort, TheIdleScreenNamesThePortAndTheRelease)
{
    // Given before the screen is shown, because the port line is drawn with the rest of it.
    set_idle_screen_port("COM2", "/dev/ttyUSB0");
    keyboard.strikes = {{'a'}};
    display_idle_screen();
    // MPT_RELEASE is joined to the text before it by the compiler, so the expected line follows
    // the release without being edited.
    EXPECT_EQ("Serial port COM2: /dev/ttyUSB0                        mptupg " MPT_RELEASE,
              screen.text_at(6, IDLE_PORT_ROW, 70));
    // The rows around it as they were.
    EXPECT_EQ("FLASH memory failure is not covered under warranty.", screen.text_at(6, 17, 51));
    EXPECT_EQ("1) Connect accessory connector to radio.", screen.text_at(6, 20, 40));
    const std::string line = idle_port_line("COM1", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    // The line keeps its 70 columns even for a long path: the path gives way at its start, and two
    // blanks still separate its end from the program name.
    EXPECT_EQ(70u, line.size());
    EXPECT_NE(std::string::npos, line.find("...")) << line;
    EXPECT_NE(std::string::npos, line.find("-if00-port0  mptupg")) << line;
}

}  // namespace
