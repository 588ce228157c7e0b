// The two warnings: the backup codeplug of another radio, confirmed twice, and
// the radio upgraded without its personalisation.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "screen_fixture.h"

namespace {

// Ten characters and no terminator, as they lie in the backup file.
const std::array<char, 10> SERIAL = {'4', '2', '7', 'T', 'Q', 'X', '0', '0', '1', '9'};

// The part of the screen that stays the same under both questions. Each test adds its own question
// row with operator+, and expect_screen then demands blanks everywhere else, so a question left
// over from before would show.
std::vector<Placed> backup_warning_layout()
{
    return {
        {37, 4, "WARNING"},
        {37, 5, "-------"},
        {5, 7, "A radio with the following serial number has not been fully upgraded."},
        {5, 9, "If you continue to program this radio then the it will be impossible to"},
        {5, 10, "recover the personalisation data from the radio whos serial number is :-"},
        {36, 12, "427TQX0019"},
    };
}

using BackupWarning = ScreensTest;

// A single N is enough for 201. The tone is checked here as well, as it belongs to the first
// question.
TEST_F(BackupWarning, AsksWithTheSerialNumberAndAToneThenRefusesAnythingButY)
{
    keyboard.strikes = {{'N'}};
    EXPECT_EQ(display_ext_cp_file_found(SERIAL.data()), 201);
    expect_screen(backup_warning_layout() + std::vector<Placed>{
        {15, 16, "Do you want to continue upgrading this radio [Y/N] ?"},
    });
    ASSERT_EQ(speaker.tones.size(), 1u);
    EXPECT_EQ(speaker.tones[0].frequency_hz, 500);
    EXPECT_EQ(speaker.tones[0].duration_ms, 750);
}

TEST_F(BackupWarning, OnYTheQuestionGivesWayToTheSecondOne)
{
    keyboard.strikes = {{'Y'}, {'N'}};
    EXPECT_EQ(display_ext_cp_file_found(SERIAL.data()), 201);
    // Row 16 was deleted and the (blank) rows below it moved up.
    expect_screen(backup_warning_layout() + std::vector<Placed>{
        {32, 19, "ARE YOU SURE  [Y/N] ?"},
    });
    EXPECT_EQ(speaker.tones.size(), 1u) << "no tone before the second question";
}

TEST_F(BackupWarning, AnswersGiveTheResult)
{
    // The field unread counts the bursts the operator did not get to strike, which tells how many
    // questions were asked. After N one burst is left, so the second question never came.
    struct Case { const char *name; std::deque<int> buffered; std::deque<std::vector<int>> strikes; int result; int unread; };
    const Case cases[] = {
        {"Y then Y", {}, {{'Y'}, {'Y'}}, 0, 0},
        {"y then y", {}, {{'y'}, {'y'}}, 0, 0},
        {"N", {}, {{'N'}, {'Y'}}, 201, 1},
        {"Y then N", {}, {{'Y'}, {'N'}}, 201, 0},
        {"Y then ESC", {}, {{'Y'}, {KEY_ESC}}, 201, 0},
        {"extended key", {}, {{KEY_EXTENDED, 'Y'}, {'Y'}}, 201, 1},
        {"Y typed ahead of the second question", {}, {{'Y', 'Y'}, {'N'}}, 0, 1},
        {"keys typed before the screen are thrown away", {'Y', 'Y'}, {{'N'}}, 201, 0},
    };
    // In the extended-key row the Y is the second code of one key and must not pass for an answer.
    // Y struck twice in one burst answers both questions, so the buffer is not emptied between
    // them; keys waiting before the screen is drawn are dropped, and N decides.
    for (const Case &c : cases) {
        // Buffer and strikes are both set afresh, since a case may leave keys behind in either.
        keyboard.buffer = c.buffered;
        keyboard.strikes = c.strikes;
        EXPECT_EQ(display_ext_cp_file_found(SERIAL.data()), c.result) << c.name;
        EXPECT_EQ(keyboard.strikes.size(), static_cast<size_t>(c.unread)) << c.name;
    }
}

TEST_F(BackupWarning, ShowsExactlyTenCharacters)
{
    // The serial number has no terminator in the backup file, so its length must come from the
    // code and not from a zero byte. Sixteen letters show where the copying stops.
    const char longer[] = "ABCDEFGHIJKLMNOP";
    keyboard.strikes = {{'N'}};
    display_ext_cp_file_found(longer);
    // Reads from one column before the number to one after it: the blanks on both sides prove that
    // K was not drawn.
    EXPECT_EQ(screen.text_at(35, 12, 12), " ABCDEFGHIJ ");
}

using CorruptedCodeplugWarning = ScreensTest;

TEST_F(CorruptedCodeplugWarning, DrawsItsTextsPlaysTheWarningAndWaitsForAKey)
{
    // The x waiting in the buffer must not count as the key press. It is thrown away, z ends the
    // wait, and w remains as the one burst left.
    keyboard.buffer = {'x'};
    keyboard.strikes = {{'z'}, {'w'}};
    display_corrupted_external_cp();
    expect_screen({
        {37, 4, "WARNING"},
        {37, 5, "-------"},
        {5, 7, "The radio was successfully upgraded to provide the latest features."},
        {5, 9, "Unfortunately the original personalisation could not be processed due to"},
        {5, 10, "bad personalisation data."},
        {5, 12, "Please re-personalise your radio with the correct TQS software."},
        {26, 18, "Press any key to continue ....."},
    });
    EXPECT_EQ(speaker.tones.size(), 1u);
    EXPECT_EQ(keyboard.strikes.size(), 1u) << "one key waited for after the buffer was emptied";
}

}  // namespace
