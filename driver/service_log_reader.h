// Reading the service log back: its lines as fields named by the header.
// A log begun by an earlier release has a shorter header; the fields after
// its last name carry the names of this release's header, since new fields
// only ever go at the end.
#ifndef DRIVER_SERVICE_LOG_READER_H
#define DRIVER_SERVICE_LOG_READER_H

#include <string>
#include <vector>

class ServiceLogLines {
public:
    // The text of a log; lines that are empty or a header are no attempts.
    explicit ServiceLogLines(const std::string &text);

    size_t size() const { return lines_.size(); }
    // The field of that name in attempt line i; "" when the line has none.
    std::string field(size_t i, const char *name) const;

private:
    std::vector<std::string> names_;
    std::vector<std::vector<std::string>> lines_;
};

// The whole file; false with errno set when it cannot be read.
bool read_service_log_file(const char *path, std::string &text);

// The software a radio came from, from its earlier lines (serial and model
// as their fields show them): the newest came_from, or for lines written
// before that field, flash. "" when no line tells.
std::string software_from_earlier_lines(const ServiceLogLines &log, const std::string &serial,
                                        const std::string &model);

#endif
