/*
 * Holds the program at a message until the operator's window is large enough, looking again after
 * each key or change of size.
 */
#include "terminal/terminal_checks.h"

#include <string>

#include "platform/ansi_terminal.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/terminal_keyboard.h"
#include "platform/terminal_window.h"

namespace {

constexpr const char CLEAR_AND_HOME[] = "\x1b[2J\x1b[H";

void write_text(int fd, const std::string &text)
{
    write_to_stream(fd, text.data(), text.size());  // a message to the operator: nothing to do when it fails
}

bool large_enough(int fd, WindowSize &size)
{
    // A window that tells no size passes. The loop below therefore runs only with a size that was
    // read, which its message needs.
    return !window_size(fd, size) || (size.columns >= SCREEN_COLUMNS && size.rows >= SCREEN_ROWS);
}

}  // namespace

bool wait_for_large_enough_window(int out_fd, TerminalKeyboard &keyboard)
{
    WindowSize size;
    bool shown = false;
    while (!large_enough(out_fd, size)) {
        write_text(out_fd, CLEAR_AND_HOME + AnsiTerminalRenderer::too_small_text(size.columns, size.rows, true));
        shown = true;
        // Keys other than ESC just lead to another look at the size.
        if (keyboard.read_key_or_window_change() == KEY_ESC) {
            write_text(out_fd, CLEAR_AND_HOME);
            return false;
        }
    }
    if (shown) write_text(out_fd, CLEAR_AND_HOME);
    return true;
}
