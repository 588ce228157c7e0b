// The failure screen: each result code's message at its column, and the code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen_fixture.h"

namespace {

// A row describes one whole screen: text starts at its column on row 14 and code_line at column 33
// on row 16. code_line is spelled out rather than built from code because the two can differ, as
// 65536 + 40 is shown as 40.
struct MessageCase {
    int code;
    const char *text;
    int column;
    const char *code_line;
};

// Expected for codes with no message of their own: zero, negatives, and gaps such as 37 after 36
// or 207 between 206 and 208. At 25 letters from column 28 it ends at column 52.
const char UNEXPECTED[] = "UNEXPECTED ERROR DETECTED";

// In the last two rows only the low 16 bits count: 65536 + 40 leaves 40 and finds the image file
// message, while 65535 has all sixteen bits set, reads as -1 and matches no message.
const MessageCase MESSAGE_CASES[] = {
    {27, "COMPUTER SERIAL COMMS PORT ERROR DETECTED", 20, "Error Code : 27"},
    {28, "COMPUTER SERIAL COMMS PORT ERROR DETECTED", 20, "Error Code : 28"},
    {43, "COMPUTER SERIAL COMMS PORT ERROR DETECTED", 20, "Error Code : 43"},
    {29, "COMUNICATIONS ERROR DETECTED", 27, "Error Code : 29"},
    {30, "COMUNICATIONS ERROR DETECTED", 27, "Error Code : 30"},
    {32, "COMUNICATIONS ERROR DETECTED", 27, "Error Code : 32"},
    {33, "COMUNICATIONS ERROR DETECTED", 27, "Error Code : 33"},
    {34, "COMUNICATIONS ERROR DETECTED", 27, "Error Code : 34"},
    {35, "COMUNICATIONS ERROR DETECTED", 27, "Error Code : 35"},
    {36, "COMUNICATIONS ERROR DETECTED", 27, "Error Code : 36"},
    {59, "COMUNICATIONS ERROR DETECTED", 27, "Error Code : 59"},
    {31, "RADIO DEVICE COULD NOT BE WRITTEN", 24, "Error Code : 31"},
    {40, "IMAGE FILE NOT PRESENT", 29, "Error Code : 40"},
    {100, "INVALID IMAGE FILE DETECTED", 27, "Error Code : 100"},
    {101, "INVALID IMAGE FILE DETECTED", 27, "Error Code : 101"},
    {102, "INVALID IMAGE FILE DETECTED", 27, "Error Code : 102"},
    {203, "UNRECOGNIZED RADIO MODEL DETECTED", 24, "Error Code : 203"},
    {204, "INVALID RADIO APPLICATION DETECTED", 23, "Error Code : 204"},
    {205, "INVALID INTERNAL CODEPLUG CHECKSUM DETECTED", 19, "Error Code : 205"},
    {206, "COULD NOT OPEN FILE FOR WRITTING", 24, "Error Code : 206"},
    {208, "INSUFFICIENT DISK SPACE", 28, "Error Code : 208"},
    {209, "DISK ERROR DETECTED WHILST WRITING", 23, "Error Code : 209"},
    {210, "RADIO IS ALREADY UPGRADED", 28, "Error Code : 210"},
    {212, "THE BACKUP OF THIS RADIO'S CODEPLUG IS MISSING", 18, "Error Code : 212"},
    {213, "RADIO MEMORY DIFFERS FROM WHAT WAS WRITTEN", 20, "Error Code : 213"},
    {0, UNEXPECTED, 28, "Error Code : 0"},
    {-3, UNEXPECTED, 28, "Error Code : -3"},
    {201, UNEXPECTED, 28, "Error Code : 201"},
    {37, UNEXPECTED, 28, "Error Code : 37"},
    {207, UNEXPECTED, 28, "Error Code : 207"},
    {20, UNEXPECTED, 28, "Error Code : 20"},
    {78, UNEXPECTED, 28, "Error Code : 78"},
    // Compared, and shown, as a signed 16-bit result.
    {65536 + 40, "IMAGE FILE NOT PRESENT", 29, "Error Code : 40"},
    {65535, UNEXPECTED, 28, "Error Code : -1"},
};

using FailureScreen = ScreensTest;

TEST_F(FailureScreen, ShowsTheMessageForEachCodeAtItsColumnAndTheCode)
{
    for (const MessageCase &c : MESSAGE_CASES) {
        // The key has to be queued before the call, because display_failure waits for one.
        // Assigning the list also drops whatever an earlier pass left.
        keyboard.strikes = {{'k'}};
        display_failure(c.code);
        SCOPED_TRACE("code " + std::to_string(c.code));
        // The detail row is named apart from the layout because its advice depends on the code and
        // is not what this table describes.
        expect_screen(banner(4, "********") + std::vector<Placed>{
            {c.column, 14, c.text},
            {33, 16, c.code_line},
            {26, 24, "Press any key to continue ....."},
        }, {FAILURE_DETAIL_ROW});
        // One key was queued, so an empty list shows that the screen did stop and take it.
        EXPECT_TRUE(keyboard.strikes.empty()) << "waits for a key";
    }
}

}  // namespace
