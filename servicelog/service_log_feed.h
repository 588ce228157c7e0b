// A service log read line by line for the programs' reports (--summary,
// --report): each line to the caller as it comes, the reason on err when the
// log cannot be read.
#ifndef SERVICELOG_SERVICE_LOG_FEED_H
#define SERVICELOG_SERVICE_LOG_FEED_H

#include <cstdio>
#include <functional>
#include <string_view>

// true when the whole log at path was read; false with
// "mptupg: cannot read the service log PATH: REASON" on err.
bool feed_service_log(const char *path, const std::function<void(std::string_view line)> &take, FILE *err);

#endif
