// The service log's line for an attempt the program cannot finish: a second
// Ctrl-C (or SIGTERM) while it stops, or SIGQUIT, ends it at once from the
// signal handler, where nothing may be formatted or allocated. So, while an
// attempt runs, its line as it would read if it ended now (214, "stopped by
// the operator at once while <step>") is kept ready, made again whenever the
// attempt notes something; the handler only writes it, with the seconds it
// counts itself, using calls that are safe there.
#ifndef SERVICELOG_SERVICE_LOG_AT_ONCE_H
#define SERVICELOG_SERVICE_LOG_AT_ONCE_H

#include <string>

#include "upgrade/attempt_record.h"

// Keeps the line ready from the next attempt on; port: the device the
// attempts speak on, link_speed: their service link's bits/s.
void keep_service_log_line_ready(const std::string &port, long link_speed);
// Makes the line ready again from the attempt's record as it stands, the
// radio's upgrade at upgrade_state (the attempt's observer calls it at every
// note).
void ready_service_log_line(const AttemptRecord &record, int upgrade_state);
// The attempt's own line is in the log (or could not be): none is ready.
void forget_service_log_line_ready();
// Appends the line kept ready, if any, to the service log. Safe in a signal
// handler; once only.
void write_service_log_line_now();

#endif
