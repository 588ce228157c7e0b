// The failure screen's messages: the one place where a result code becomes
// words. Result codes are signed 16-bit values, so a code is looked up by its
// low 16 bits read as signed. Codes without a message of their own, 0 among
// them, show the unexpected-error message with their number.
#include "screens/displays.h"

#include <cstdint>

#include "core/result_codes.h"

namespace {
// Maps a result code to a fixed text and the screen column it starts at. Shared messages are
// defined once, then a constant table ties codes to them, and a linear search returns the matching
// row's message or a fallback. display_failure draws the result, while result_words takes just the
// text. Nothing here changes at run time, so calls need no order.
struct FailureRow {
    // Braces refuse a narrowing constant, so a code outside -32768..32767 in the table fails to
    // compile.
    int16_t code;
    FailureMessage message;
};

// Columns are worked out by hand to centre the text on 80 columns: these 41 characters from column
// 20 end at 60, leaving 19 cells on the left and 20 on the right. Changing a text means changing
// its column too.
constexpr FailureMessage SERIAL_PORT_ERROR = {"COMPUTER SERIAL COMMS PORT ERROR DETECTED", 20};
constexpr FailureMessage COMMUNICATIONS_ERROR = {"COMUNICATIONS ERROR DETECTED", 27};
constexpr FailureMessage NOT_WRITTEN = {"RADIO DEVICE COULD NOT BE WRITTEN", 24};
constexpr FailureMessage NO_IMAGE_FILE = {"IMAGE FILE NOT PRESENT", 29};
constexpr FailureMessage INVALID_IMAGE_FILE = {"INVALID IMAGE FILE DETECTED", 27};
constexpr FailureMessage UNKNOWN_MODEL = {"UNRECOGNIZED RADIO MODEL DETECTED", 24};
constexpr FailureMessage INVALID_APPLICATION = {"INVALID RADIO APPLICATION DETECTED", 23};
constexpr FailureMessage INTERNAL_CHECKSUM = {"INVALID INTERNAL CODEPLUG CHECKSUM DETECTED", 19};
constexpr FailureMessage FILE_NOT_OPENED = {"COULD NOT OPEN FILE FOR WRITTING", 24};
constexpr FailureMessage DISK_SPACE = {"INSUFFICIENT DISK SPACE", 28};
constexpr FailureMessage DISK_ERROR = {"DISK ERROR DETECTED WHILST WRITING", 23};
constexpr FailureMessage ALREADY_UPGRADED = {"RADIO IS ALREADY UPGRADED", 28};
constexpr FailureMessage UNEXPECTED_ERROR = {"UNEXPECTED ERROR DETECTED", 28};

// The first match wins, so a second row for the same code would never be reached.
constexpr FailureRow FAILURE_ROWS[] = {
    {RESULT_PORT_OPEN_FAILED, SERIAL_PORT_ERROR},
    {RESULT_PORT_WRITE_FAILED, SERIAL_PORT_ERROR},
    {RESULT_LINE_SETTING_FAILED, SERIAL_PORT_ERROR},
    {RESULT_NO_ACKNOWLEDGE, COMMUNICATIONS_ERROR},
    {RESULT_RADIO_REFUSED, COMMUNICATIONS_ERROR},
    {RESULT_REPLY_CHECKSUM, COMMUNICATIONS_ERROR},
    {RESULT_REPLY_MISSING, COMMUNICATIONS_ERROR},
    {RESULT_REPLY_INCOMPLETE, COMMUNICATIONS_ERROR},
    {RESULT_REPLY_MISMATCH, COMMUNICATIONS_ERROR},
    {RESULT_ECHO_WRONG, COMMUNICATIONS_ERROR},
    {RESULT_ECHO_MISSING, COMMUNICATIONS_ERROR},
    {RESULT_NO_LOADER_ANSWER, COMMUNICATIONS_ERROR},
    {RESULT_RADIO_WRITE_FAILED, NOT_WRITTEN},
    {RESULT_IMAGE_NOT_PRESENT, NO_IMAGE_FILE},
    {RESULT_IMAGE_FILE_SIZE, INVALID_IMAGE_FILE},
    {RESULT_IMAGE_FILE_STAMP, INVALID_IMAGE_FILE},
    {RESULT_IMAGE_FILE_DAMAGED, INVALID_IMAGE_FILE},
    {RESULT_UNKNOWN_MODEL, UNKNOWN_MODEL},
    {RESULT_INVALID_APPLICATION, INVALID_APPLICATION},
    {RESULT_INTERNAL_EE_CHECKSUM, INTERNAL_CHECKSUM},
    {RESULT_FILE_OPEN_FAILED, FILE_NOT_OPENED},
    {RESULT_DISK_SPACE, DISK_SPACE},
    {RESULT_DISK_WRITE_FAILED, DISK_ERROR},
    {RESULT_ALREADY_UPGRADED, ALREADY_UPGRADED},
};
}  // namespace

// The text points to a string literal, so result_words can return it after the struct is gone.
FailureMessage failure_message(int code)
{
    // For example, 65556 (0x10014) is looked up as 20, and 65535 as -1.
    const auto code16 = static_cast<int16_t>(code);
    for (const FailureRow &row : FAILURE_ROWS)
        if (row.code == code16) return row.message;
    return UNEXPECTED_ERROR;
}
