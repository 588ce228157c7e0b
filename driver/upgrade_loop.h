// The loop over radios, and the orderly exit.
#ifndef DRIVER_UPGRADE_LOOP_H
#define DRIVER_UPGRADE_LOOP_H

// Idle screen, then one upgrade per key until ESC. Each attempt's line goes to
// the service log before its result screen is shown.
void upgrade_loop();
// Releases the protocol object (closing its port) and restores the screen.
void tidy_up_before_exit();
// Says on stderr that the service log could not be written, if that happened
// (the screens had the terminal then).
void report_service_log_failure();

#endif
