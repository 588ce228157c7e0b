// The loop over radios, and the orderly exit.
#ifndef DRIVER_UPGRADE_LOOP_H
#define DRIVER_UPGRADE_LOOP_H

class RadioLink;

// Idle screen, then one upgrade per key on the link until ESC, or until the
// operator's stop (platform/operator_stop.h). Each attempt's line goes to the
// service log before its result screen is shown; a stopped attempt shows none.
void upgrade_loop(RadioLink &link);
// Releases the protocol object (closing its port) and restores the screen.
void tidy_up_before_exit(RadioLink &link);
// Says on stderr that the service log could not be written, if that happened
// (the screens had the terminal then).
void report_service_log_failure();
// Says on stderr what the operator's stop by signal_number ended: an upgrade
// (which step, and that the next attempt goes on from there) or the idle
// program.
void report_operator_stop(int signal_number);

#endif
