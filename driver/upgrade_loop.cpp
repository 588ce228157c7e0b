#include "driver/upgrade_loop.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "command/protocol.h"
#include "core/result_codes.h"
#include "driver/failure_facts.h"
#include "driver/service_log.h"
#include "platform/keyboard.h"
#include "screens/displays.h"
#include "upgrade/attempt_record.h"
#include "upgrade/upgrade.h"

namespace {
int service_log_error = 0;  // errno of the last line that could not be written
}

void upgrade_loop()
{
    for (;;) {
        const int key = std::toupper(display_idle_screen());
        if (key == KEY_ESC) return;

        const int result = upgrade_radio();
        if (const int error = append_to_service_log(last_attempt_record())) service_log_error = error;
        if (result == RESULT_OK || result == RESULT_OPERATOR_DECLINED)
            display_success();
        else
            display_failure(result, failure_facts());
    }
}

void tidy_up_before_exit()
{
    Protocol.reset();  // its destructor closes the serial port
    set_display_for_exit();
}

void report_service_log_failure()
{
    if (service_log_error != 0)
        std::fprintf(stderr, "mptupg: could not append to the service log %s: %s\n", SERVICE_LOG_FILE,
                     std::strerror(service_log_error));
}
