// The full screens, the two progress bars, the spinner, the tones and the wait
// for a key, drawn on a screen model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen_fixture.h"

namespace {

const std::string CONTINUE = "Press any key to continue .....";

std::vector<Placed> start_up_layout()
{
    return banner(7, "*********") + std::vector<Placed>{
        {24, 13, "VERSION : R06.00.47"},
        {47, 13, "15/03/99 - 14:36:19"},
        {35, 21, "Please Wait"},
        {30, 23, cells(22, CELL_LIGHT_SHADE)},
    };
}

using StartUpScreen = ScreensTest;

TEST_F(StartUpScreen, DrawsItsTextsAndTheEmptyBarAndHidesTheCursor)
{
    screen.gotoxy(1, 1);
    // Puts text where the layout has none, so the comparison fails unless the start-up screen
    // clears first.
    screen.cputs("left over from the clean-up");
    display_start_up();
    expect_screen(start_up_layout(), {17});
    // The copyright notice: two pieces starting at columns 12 and 48.
    EXPECT_EQ(screen.cell(11, 17), ' ');
    // Only the edges of the two pieces are checked: a blank just before each starting column and
    // something other than a blank on it.
    EXPECT_NE(screen.cell(12, 17), ' ');
    EXPECT_EQ(screen.cell(47, 17), ' ');
    EXPECT_NE(screen.cell(48, 17), ' ');
    EXPECT_EQ(screen.cursor_shape(), CursorShape::Hidden);
    EXPECT_TRUE(speaker.tones.empty());
    EXPECT_EQ(keyboard.reads, 0);
}

TEST_F(StartUpScreen, ProgressStepsFillColumnsTwentyNineToFortyNine)
{
    display_start_up();
    // Step n fills column 29 + n, so steps 0 to 20 fill 21 cells, columns 29 to 49. The last two
    // cells of the bar, 50 and 51, stay light even at the final step.
    for (int step = 0; step <= 20; ++step) display_start_up_state(static_cast<uint8_t>(step));
    std::vector<Placed> want = start_up_layout();
    // Added after the empty bar of the layout and laid over it, since both entries are on row 23
    // and overlap.
    want.push_back({29, 23, cells(21, CELL_FULL_BLOCK) + cells(2, CELL_LIGHT_SHADE)});
    expect_screen(want, {17});
}

TEST_F(StartUpScreen, StepZeroFillsTheCellLeftOfTheBar)
{
    display_start_up();
    display_start_up_state(0);
    EXPECT_EQ(screen.cell(29, 23), CELL_FULL_BLOCK);
    EXPECT_EQ(screen.cell(30, 23), CELL_LIGHT_SHADE);
}

TEST_F(StartUpScreen, ARepeatedStepIsDrawnOnce)
{
    display_start_up();
    display_start_up_state(5);
    // An assertion, not an expectation: if step 5 had drawn nothing, the blank checked further
    // down would prove nothing.
    ASSERT_EQ(screen.cell(34, 23), CELL_FULL_BLOCK);
    // Blank the cell behind the module's back: a second draw would show.
    screen.gotoxy(34, 23);
    screen.putch(' ');
    // The last step is remembered, so the same value again draws nothing and the blank survives.
    // Calling code cannot rely on a repeat to repair the bar.
    display_start_up_state(5);
    EXPECT_EQ(screen.cell(34, 23), ' ');
    // A different step still draws, at column 29 + 6 = 35, so only the repeat was skipped.
    display_start_up_state(6);
    EXPECT_EQ(screen.cell(35, 23), CELL_FULL_BLOCK);
}

TEST_F(StartUpScreen, AFirstStepOf255DrawsNothing)
{
    display_start_up();
    // Treated as an ordinary step, 255 would ask for column 284, which gotoxy clamps to 80,
    // leaving a stray block at the edge of row 23.
    display_start_up_state(255);
    expect_screen(start_up_layout(), {17});
}

std::vector<Placed> upgrading_layout()
{
    return banner(4, "*********") + std::vector<Placed>{
        {33, 14, "UPGRADING RADIO"},
        {28, 17, "Please Wait about 3 minutes"},
        {38, 23, cells(5, CELL_LIGHT_SHADE)},
    };
}

using UpgradingScreen = ScreensTest;

TEST_F(UpgradingScreen, DrawsItsTextsAndTheEmptyBarWithoutWaiting)
{
    display_upgrading_radio();
    // No row is set apart here, so the whole screen has to match the layout.
    expect_screen(upgrading_layout());
    EXPECT_EQ(keyboard.reads, 0);
    EXPECT_TRUE(speaker.tones.empty());
}

TEST_F(UpgradingScreen, UpgradeStateFillsThatManyCellsFromColumn38)
{
    // The states are applied in order to one freshly drawn screen. The text covers columns 37 to
    // 44, so it also shows the cell left of the five-cell bar and two to its right. State 6 fills
    // column 43, one past the bar.
    struct Case { std::vector<uint8_t> states; std::string row23_from_37; };
    const std::string shade(1, static_cast<char>(CELL_LIGHT_SHADE));
    const std::string block(1, static_cast<char>(CELL_FULL_BLOCK));
    const Case cases[] = {
        {{0}, " " + shade + shade + shade + shade + shade + "  "},
        {{1}, " " + block + shade + shade + shade + shade + "  "},
        {{5}, " " + block + block + block + block + block + "  "},
        {{6}, " " + block + block + block + block + block + block + " "},
        // A lower state after a higher one leaves the higher blocks standing.
        {{6, 2}, " " + block + block + block + block + block + block + " "},
        {{3, 1}, " " + block + block + block + shade + shade + "  "},
    };
    for (const Case &c : cases) {
        // Drawing the screen again restores the empty bar. Without it the blocks of an earlier
        // case would stand, because a lower state does not erase them.
        display_upgrading_radio();
        for (uint8_t state : c.states) display_upgrade_state(state);
        // The cast makes the state print as a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(screen.text_at(37, 23, 8), c.row23_from_37) << "last state " << int(c.states.back());
    }
}

using IdleScreen = ScreensTest;

TEST_F(IdleScreen, DrawsItsTextsBeepsAndReturnsTheKey)
{
    // Hidden beforehand so that the check at the end shows the idle screen does not bring the
    // cursor back.
    screen.set_cursor(CursorShape::Hidden);
    // Each inner list is one keystroke, which may be more than one byte, as with an extended key.
    keyboard.strikes = {{'a'}};
    EXPECT_EQ(display_idle_screen(), 'a');
    expect_screen(banner(4, "*********") + std::vector<Placed>{
        {37, 10, "CAUTION"},
        {37, 11, "-------"},
        {6, 13, "For mobiles ensure that the supply voltage to the radio is 12.5 +/- 0.25v"},
        {6, 15, "For portables ensure that the supply voltage to the LPX is 13.0 +/- 0.25v"},
        {6, 17, "FLASH memory failure is not covered under warranty."},
        {6, 20, "1) Connect accessory connector to radio."},
        {6, 22, "2) Apply power to radio (mobiles) or turn the radio on (portables)"},
        {10, 24, "Press any key to start the upgrade or ESC to exit utility......."},
    });
    EXPECT_EQ(screen.cursor_shape(), CursorShape::Hidden);
}

TEST_F(IdleScreen, ReturnsTheExtendedKeyMarkerAsIs)
{
    keyboard.strikes = {{KEY_EXTENDED, 0x3B}};
    // Only the marker is returned; the code after it is not folded into the result.
    EXPECT_EQ(display_idle_screen(), KEY_EXTENDED);
}

// Plays the tone by putting a key into the keyboard, as an operator striking a
// key while the speaker sounds; records how many reads came before the tone.
class KeyDuringToneSpeaker : public Speaker {
public:
    // Keeps a reference, so the keyboard has to outlive this speaker.
    explicit KeyDuringToneSpeaker(OperatorKeyboard &keyboard) : keyboard_(keyboard) {}
    void tone(int frequency_hz, int duration_ms) override
    {
        // Taken before the new key is added, so it tells whether the screen had already read from
        // the keyboard when the tone began.
        reads_before_tone.push_back(keyboard_.reads);
        tones.push_back({frequency_hz, duration_ms});
        // Goes into the buffer of keys already typed, not into strikes, so the screen has to
        // discard it after the tone to get a real answer.
        keyboard_.buffer.push_back('k');
    }
    std::vector<int> reads_before_tone;
    std::vector<RecordingSpeaker::Tone> tones;

private:
    OperatorKeyboard &keyboard_;
};

TEST_F(IdleScreen, KeysStruckBeforeOrDuringTheToneAreThrownAway)
{
    KeyDuringToneSpeaker tone_speaker(keyboard);
    // Replaces the fixture's speaker while keeping its screen and keyboard, so the tone itself can
    // type a key.
    displays_attach(&screen, &keyboard, &tone_speaker);
    keyboard.buffer = {'x', 'y'};  // typed ahead before the screen came up
    keyboard.strikes = {{'n'}};
    // Of x, y, k and n, only n was struck while the screen waited, so any other result means an
    // earlier key would have started the upgrade.
    EXPECT_EQ(display_idle_screen(), 'n');
    // One entry means one tone, and its zero means no key was read before it. Emptying the buffer
    // earlier would miss the k that arrives with the tone.
    EXPECT_EQ(tone_speaker.reads_before_tone, std::vector<int>{0});
    EXPECT_TRUE(keyboard.buffer.empty());
}

// show takes no arguments and returns nothing, so screens with another signature need the small
// wrappers below.
struct ToneCase {
    const char *screen_name;
    void (*show)();
    std::vector<std::pair<int, int>> tones;  // Hz, ms in order
};

void show_idle() { display_idle_screen(); }
void show_failure() { display_failure(40); }
// The array holds exactly ten characters and no terminator, so the serial number is passed as a
// fixed-width field, not as a C string.
void show_ext_cp() { static const char serial[10] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'}; display_ext_cp_file_found(serial); }

using Tones = ScreensTest;

TEST_F(Tones, EachScreenPlaysItsToneBeforeWaiting)
{
    // display_success can also be called with a message; the type of show selects the form without
    // arguments.
    const ToneCase cases[] = {
        {"idle", show_idle, {{1000, 150}}},
        {"success", display_success, {{1000, 150}, {700, 150}, {1000, 150}}},
        {"failure", show_failure, {{500, 750}}},
        {"corrupted codeplug", display_corrupted_external_cp, {{500, 750}}},
        {"backup of another radio", show_ext_cp, {{500, 750}}},
        {"start-up", display_start_up, {}},
        {"upgrading", display_upgrading_radio, {}},
    };
    for (const ToneCase &c : cases) {
        // Tones add up across calls, so without this each screen would also be charged with those
        // of the screens before it.
        speaker.tones.clear();
        // Two keys are queued whatever the screen reads. The start-up and upgrading screens need
        // none, and the assignment on the next pass discards what is left.
        keyboard.strikes = {{'Y'}, {'Y'}};
        c.show();
        std::vector<std::pair<int, int>> got;
        for (const auto &t : speaker.tones) got.emplace_back(t.frequency_hz, t.duration_ms);
        EXPECT_EQ(got, c.tones) << c.screen_name;
    }
}

using SuccessScreen = ScreensTest;

TEST_F(SuccessScreen, DrawsItsTextsAndWaitsForAKey)
{
    // The second key must still be there afterwards, which shows that the screen takes exactly
    // one.
    keyboard.strikes = {{'q'}, {'r'}};
    display_success();
    expect_screen(banner(4, "*********") + std::vector<Placed>{
        {25, 11, "Upgrade successfully completed."},
        {25, 14, CONTINUE},
    });
    EXPECT_EQ(keyboard.reads, 1);
    EXPECT_EQ(keyboard.strikes.size(), 1u);
}

// Declined at another radio's backup (201): the success screen's layout and
// tone, but never its words; a radio whose record shows an upgrade under way
// is said to be part-way.
TEST_F(SuccessScreen, NotUpgradedSaysSoAndWhetherTheRadioIsPartWay)
{
    // A null second_line means row 12 has to stay blank: state 0 has no upgrade under way to
    // report.
    const struct {
        int state;
        const char *second_line;
    } cases[] = {{0, nullptr}, {2, "This radio is part-way (state 2): it must be finished."}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        keyboard.strikes = {{'q'}};
        speaker.tones.clear();
        display_not_upgraded(c.state);
        std::vector<Placed> layout = banner(4, "*********") + std::vector<Placed>{
            {25, 11, "Radio not upgraded: you chose not to continue."},
            {25, 14, CONTINUE},
        };
        if (c.second_line != nullptr) layout.push_back({25, 12, c.second_line});
        expect_screen(layout);
        // Three is the length of the success tone, against one for a failure. Only the count is
        // compared here, not the pitches.
        EXPECT_EQ(speaker.tones.size(), 3u) << "the success tone";
        EXPECT_TRUE(keyboard.strikes.empty());
    }
    keyboard.strikes = {{'q'}};
    // Drawn over the screen left by the loop, so the comparison also shows that the refusal's
    // lines are gone. The message given goes on row 22, below the usual text.
    display_success("The service log mptupg.log was not written: no space left on device");
    expect_screen(banner(4, "*********") + std::vector<Placed>{
        {25, 11, "Upgrade successfully completed."},
        {25, 14, CONTINUE},
        {5, 22, "The service log mptupg.log was not written: no space left on device"},
    });
}

using ExitScreen = ScreensTest;

TEST_F(ExitScreen, ClearsAndRestoresTheUnderlineCursor)
{
    // The start-up screen fills the display and hides the cursor, so both effects of leaving can
    // be seen.
    display_start_up();
    set_display_for_exit();
    expect_screen({});
    EXPECT_EQ(screen.cursor_shape(), CursorShape::Underline);
}

using BusyIndicator = ScreensTest;

TEST_F(BusyIndicator, PeriodOneTurnsOnEveryCallStartingWithSlash)
{
    config_busy_display(1);
    std::string drawn;
    // Four characters make a full turn, so the fifth call shows the slash again.
    for (int i = 0; i < 5; ++i) {
        display_busy();
        drawn.push_back(static_cast<char>(screen.cell(40, 20)));
    }
    EXPECT_EQ(drawn, "/-\\|/");
}

TEST_F(BusyIndicator, TurnsOnEveryPeriodthCall)
{
    struct Case { uint8_t period; int calls_before_turn; };
    // With period 0 the count runs from 1 to 255 without a match, and the 256th call wraps it to
    // 0, which does match.
    const Case cases[] = {{100, 99}, {2, 1}, {0, 255}};  // 0: when the 8-bit count wraps
    for (const Case &c : cases) {
        // Configuring alone keeps the current character, so without this reset the second case
        // would turn to the dash instead of the slash.
        reset_display_state();
        screen.clear();
        config_busy_display(c.period);
        for (int i = 0; i < c.calls_before_turn; ++i) display_busy();
        EXPECT_EQ(screen.cell(40, 20), ' ') << "period " << int(c.period);
        display_busy();
        EXPECT_EQ(screen.cell(40, 20), '/') << "period " << int(c.period);
    }
}

TEST_F(BusyIndicator, ConfiguringRestartsTheCountButKeepsTheCharacter)
{
    config_busy_display(1);
    display_busy();
    ASSERT_EQ(screen.cell(40, 20), '/');
    // A new period leaves the slash in place and starts counting from zero.
    config_busy_display(3);
    display_busy();
    display_busy();
    config_busy_display(3);  // the two calls above no longer count
    display_busy();
    display_busy();
    // Had the count carried on, the two earlier calls and the first of these would have made three
    // and turned the spinner.
    EXPECT_EQ(screen.cell(40, 20), '/');
    // The third call since the last configuration completes the period and moves on to the next
    // character.
    display_busy();
    EXPECT_EQ(screen.cell(40, 20), '-');
}

TEST(DisplaysUnattached, DrawOnTheirOwnScreenReadEscAndStaySilent)
{
    Screen screen;
    displays_attach(&screen, nullptr, nullptr);  // no keyboard: every key is ESC
    EXPECT_EQ(display_idle_screen(), KEY_ESC);
    EXPECT_EQ(screen.text_at(37, 10, 7), "CAUTION");

    // Without a screen the displays fall back to one of their own, which display_screen gives
    // access to, so drawing still works with nothing attached.
    displays_attach(nullptr, nullptr, nullptr);
    EXPECT_NE(&display_screen(), &screen);
    display_success();
    EXPECT_EQ(display_screen().text_at(25, 11, 31), "Upgrade successfully completed.");
    EXPECT_EQ(screen.text_at(37, 10, 7), "CAUTION") << "a detached screen is left alone";
}

}  // namespace
