#include "servicelog/service_log_feed.h"

#include "servicelog/log_field_text.h"
#include "servicelog/service_log_reader.h"
#include "platform/files.h"

bool feed_service_log(const char *path, const std::function<void(std::string_view line)> &take, FILE *err)
{
    ServiceLogStream log(path);
    std::string_view line;
    while (log.next_line(line)) take(line);
    if (log.error() == 0) return true;
    std::fprintf(err, "mptupg: cannot read the service log %s: %s\n", visible(path).c_str(),
                 file_error_text(log.error()));
    return false;
}
