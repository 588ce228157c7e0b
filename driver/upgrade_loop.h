// The loop over radios, and the orderly exit.
#ifndef DRIVER_UPGRADE_LOOP_H
#define DRIVER_UPGRADE_LOOP_H

#include "upgrade/upgrade_session.h"

class RadioLink;

// Idle screen, then one upgrade per key on the link until ESC, or until the
// operator's stop (platform/operator_stop.h). Each attempt's line goes to the
// service log before its result screen is shown; a stopped attempt shows none.
// A radio finished with the default codeplug (its own did not convert) gets
// the warning that says so first, once its line is in.
// Each radio is upgraded in the session, which keeps the last attempt's
// record, watched by observer (it also answers the warnings).
void upgrade_loop(RadioLink &link, UpgradeSession &session, AttemptObserver &observer);
// Releases the protocol object (closing its port) and restores the screen.
void tidy_up_before_exit(RadioLink &link);
// Says on stderr that the service log could not be written, if that happened
// (the screens had the terminal then).
void report_service_log_failure();
// Says on stderr what the operator's stop by signal_number ended: an upgrade
// (which step of the last attempt, and that the next attempt goes on from
// there) or the idle program.
void report_operator_stop(int signal_number, const AttemptRecord &record);

#endif
