// The two warnings shown during an upgrade: a backup codeplug on disk that
// belongs to another radio (the operator confirms twice before it is lost), and
// a radio upgraded without its personalisation.
#include "core/radio_identity.h"
#include "core/result_codes.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "screens/display_context.h"
#include "screens/displays.h"

namespace {
void draw_warning_heading()
{
    display_screen().clear();
    write_at(37, 4, "WARNING");
    write_at(37, 5, "-------");
}
}  // namespace

int display_ext_cp_file_found(const char *serial_number)
{
    Screen &screen = display_screen();
    draw_warning_heading();
    write_at(5, 7, "A radio with the following serial number has not been fully upgraded.");
    write_at(5, 9, "If you continue to program this radio then the it will be impossible to");
    write_at(5, 10, "recover the personalisation data from the radio whos serial number is :-");
    screen.gotoxy(36, 12);
    for (unsigned i = 0; i < SERIAL_NUMBER_LENGTH; ++i) screen.cprintf("%c", serial_number[i]);
    write_at(15, 16, "Do you want to continue upgrading this radio [Y/N] ?");

    warning_tone();
    if (upper_key(wait_for_key()) != 'Y') return RESULT_OPERATOR_DECLINED;

    // The question goes (the cursor is still on its row) and the rows below
    // move up one before the second question is asked.
    screen.delete_line();
    write_at(32, 19, "ARE YOU SURE  [Y/N] ?");
    // Asked straight after the first: a key typed ahead answers it.
    if (upper_key(display_keyboard().read_key()) != 'Y') return RESULT_OPERATOR_DECLINED;
    return RESULT_OK;
}

void display_corrupted_external_cp()
{
    draw_warning_heading();
    write_at(5, 7, "The radio was successfully upgraded to provide the latest features.");
    write_at(5, 9, "Unfortunately the original personalisation could not be processed due to");
    write_at(5, 10, "bad personalisation data.");
    write_at(5, 12, "Please re-personalise your radio with the correct TQS software.");
    write_at(26, 18, CONTINUE_PROMPT);
    warning_tone();
    wait_for_key();
}
