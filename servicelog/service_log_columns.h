// The columns of the service log "mptupg.log", by name, in the order of a
// line's fields (servicelog/service_log.h says what each holds). The writer
// makes its header and every line from one table of them; the reader names a
// line's fields from them. Support scripts read the fields by position: new
// columns only ever go at the end.
#ifndef SERVICELOG_SERVICE_LOG_COLUMNS_H
#define SERVICELOG_SERVICE_LOG_COLUMNS_H

#include <cstddef>

constexpr const char *SERVICE_LOG_FILE = "mptupg.log";
constexpr const char *SERVICE_LOG_NONE = "-";  // a field with nothing to tell

size_t service_log_column_count();
// The name of the column, from 0; nullptr past the last.
const char *service_log_column_name(size_t column);

#endif
