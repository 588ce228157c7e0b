// mptupg: the field-upgrade utility. One radio after another is bootstrapped,
// identified and upgraded from the packed image file in the current directory.
#include "command/defaults.h"
#include "driver/options.h"
#include "driver/upgrade_loop.h"
#include "images/fileinfo.h"
#include "platform/ansi_terminal.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "platform/speaker.h"
#include "platform/terminal_keyboard.h"
#include "radio/service_protocol.h"
#include "screens/displays.h"
#include "screens/progress_display.h"

namespace {
constexpr int TERMINAL_IN = 0;
constexpr int TERMINAL_OUT = 1;
}

int main(int argc, char **argv)
{
    set_start_up_defaults();
    register_service_protocol();
    // Images converted by an earlier run that was stopped before it could
    // erase them.
    remove_leftover_temporary_files();
    process_command_line_options(argc, argv);

    {
        // The terminal is set up here and restored when this block ends, or
        // by the signal handlers if the program is stopped.
        TerminalKeyboard keyboard(TERMINAL_IN);
        AnsiTerminalRenderer renderer(TERMINAL_OUT, locale_is_utf8());
        TerminalSpeaker speaker(TERMINAL_OUT);
        Screen screen;
        screen.attach(&renderer);
        displays_attach(&screen, &keyboard, &speaker);
        connect_progress_to_screens();
        install_terminal_signal_handlers(remove_temporary_files_now);

        display_start_up();
        const int result = image_table.check_image_file();
        if (result != 0)
            display_failure(result);
        else
            upgrade_loop();
        tidy_up_before_exit();

        displays_attach(nullptr, nullptr, nullptr);
        screen.attach(nullptr);
    }
    return 0;
}
