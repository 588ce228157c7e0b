// Reading the service log back: its lines as fields named by the header.
// A log begun by an earlier release has a shorter header; the fields after
// its last name carry the names of this release's header, since new fields
// only ever go at the end. Fields beyond the last name (a later release's
// columns under an older header) are never read.
//
// A depot's log grows for years, so nothing here holds a whole log: the file
// is read a block at a time, forwards (ServiceLogStream) or from its end
// (software_the_radio_came_from), and a line longer than SERVICE_LOG_LONGEST_LINE
// (only a damaged log has one) is read as its first that many bytes.
#ifndef SERVICELOG_SERVICE_LOG_READER_H
#define SERVICELOG_SERVICE_LOG_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t SERVICE_LOG_LONGEST_LINE = 64 * 1024;

// The names of the columns, from the header line that stands above a line.
class ServiceLogNames {
public:
    ServiceLogNames();  // this release's header
    // true when the line is a header, whose names it then takes.
    bool take_if_header(std::string_view line);
    // The column of that name; -1 when the header has none.
    int column(const char *name) const;

private:
    std::vector<std::string> names_;
    std::vector<std::string> ours_;
};

// Up to most fields of line, cut at its tabs, as views into it; the count.
size_t split_service_log_fields(std::string_view line, std::string_view *fields, size_t most);

// The lines of a log file, one after another, in bounded memory.
class ServiceLogStream {
public:
    explicit ServiceLogStream(const char *path);  // opens it; see error()
    ~ServiceLogStream();
    ServiceLogStream(const ServiceLogStream &) = delete;
    ServiceLogStream &operator=(const ServiceLogStream &) = delete;

    // The next line, without its newline (the last may have none), valid
    // until the next call; false at the end of the file or on an error.
    bool next_line(std::string_view &line);
    // 0, or the errno that stopped the opening or a read.
    int error() const { return error_; }

private:
    bool fill();
    int fd_ = -1;
    int error_ = 0;
    int64_t offset_ = 0;  // of the file, where the next read starts
    bool at_end_ = false;
    bool skipping_ = false;  // the rest of a line too long to keep
    std::vector<char> buffer_;
    size_t begin_ = 0, end_ = 0;  // the bytes of buffer_ not yet returned
};

// The lines of a log's text (small: tests and tools), with their fields.
class ServiceLogLines {
public:
    // Lines that are empty or a header are no attempts.
    explicit ServiceLogLines(const std::string &text);

    size_t size() const { return lines_.size(); }
    // The field of that name in attempt line i; "" when the line has none.
    std::string field(size_t i, const char *name) const;

private:
    struct Line {
        std::vector<std::string> fields;
        size_t names;  // the header above it, in headers_
    };
    std::vector<ServiceLogNames> headers_;
    std::vector<Line> lines_;
};

// The software a radio came from, from its lines in the log at path (serial
// and model as their fields show them): the newest came_from, or for lines
// written before that field, flash. "" when no line tells, or the log cannot
// be read. The log is read from its end and the reading stops at the newest
// line that tells; the answer is kept, and a later call for the same radio
// reads only what was appended since.
std::string software_the_radio_came_from(const char *path, const std::string &serial, const std::string &model);

#endif
