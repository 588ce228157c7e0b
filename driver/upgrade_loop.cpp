#include "driver/upgrade_loop.h"

#include <cctype>

#include "command/protocol.h"
#include "core/result_codes.h"
#include "platform/keyboard.h"
#include "screens/displays.h"
#include "upgrade/upgrade.h"

void upgrade_loop()
{
    for (;;) {
        const int key = std::toupper(display_idle_screen());
        if (key == KEY_ESC) return;

        const int result = upgrade_radio();
        if (result == RESULT_OK || result == RESULT_OPERATOR_DECLINED)
            display_success();
        else
            display_failure(result);
    }
}

void tidy_up_before_exit()
{
    Protocol.reset();  // its destructor closes the serial port
    set_display_for_exit();
}
