#include "servicelog/service_log_reader.h"

#include <cerrno>
#include <string.h>

#include <algorithm>
#include <cstring>

#include "platform/files.h"
#include "servicelog/service_log_columns.h"

namespace {

constexpr char SEPARATOR = '\t';
constexpr char LINE_END = '\n';
// Large blocks: a log of a hundred megabytes in a few hundred reads.
constexpr size_t READ_BLOCK = 256 * 1024;
constexpr size_t HEADER_BLOCK = 1024;  // a header line is a few hundred bytes

bool told(const std::string &field) { return !field.empty() && field != SERVICE_LOG_NONE; }

std::vector<std::string> all_fields(std::string_view line)
{
    std::vector<std::string> fields;
    for (;;) {
        const size_t end = line.find(SEPARATOR);
        fields.emplace_back(line.substr(0, end));
        if (end == std::string_view::npos) return fields;
        line.remove_prefix(end + 1);
    }
}

std::string_view without_return(std::string_view line)
{
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

ServiceLogNames::ServiceLogNames()
{
    for (size_t i = 0; i < service_log_column_count(); ++i) ours_.emplace_back(service_log_column_name(i));
    names_ = ours_;
}

bool ServiceLogNames::take_if_header(std::string_view line)
{
    line = without_return(line);
    const size_t first_end = line.find(SEPARATOR);
    if (line.substr(0, first_end) != service_log_column_name(0)) return false;
    names_ = all_fields(line);
    for (size_t i = names_.size(); i < ours_.size(); ++i) names_.push_back(ours_[i]);
    return true;
}

int ServiceLogNames::column(const char *name) const
{
    for (size_t k = 0; k < names_.size(); ++k)
        if (names_[k] == name) return static_cast<int>(k);
    return -1;
}

size_t split_service_log_fields(std::string_view line, std::string_view *fields, size_t most)
{
    line = without_return(line);
    size_t n = 0;
    const char *at = line.data();
    const char *const end = at + line.size();
    while (n < most) {
        const void *tab = std::memchr(at, SEPARATOR, static_cast<size_t>(end - at));
        const char *field_end = tab != nullptr ? static_cast<const char *>(tab) : end;
        fields[n++] = std::string_view(at, static_cast<size_t>(field_end - at));
        if (tab == nullptr) break;
        at = field_end + 1;
    }
    return n;
}

ServiceLogStream::ServiceLogStream(const char *path) : buffer_(READ_BLOCK + SERVICE_LOG_LONGEST_LINE)
{
    fd_ = open_file_for_reading(path);
    if (fd_ < 0) error_ = errno != 0 ? errno : EIO;
}

ServiceLogStream::~ServiceLogStream()
{
    if (fd_ > 0) close_file(fd_);
}

// Moves what is left to the front and reads a block behind it; false at the
// end of the file or on an error.
bool ServiceLogStream::fill()
{
    if (fd_ <= 0 || at_end_) return false;
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    const long n = read_file_at(fd_, buffer_.data() + end_, buffer_.size() - end_, offset_);
    if (n < 0) {
        error_ = errno != 0 ? errno : EIO;
        at_end_ = true;
        return false;
    }
    if (n == 0) {
        at_end_ = true;
        return false;
    }
    offset_ += n;
    end_ += static_cast<size_t>(n);
    return true;
}

bool ServiceLogStream::next_line(std::string_view &line)
{
    for (;;) {
        const char *from = buffer_.data() + begin_;
        const void *found = std::memchr(from, LINE_END, end_ - begin_);
        if (found != nullptr) {
            const size_t length = static_cast<size_t>(static_cast<const char *>(found) - from);
            begin_ += length + 1;
            if (skipping_) {
                skipping_ = false;
                continue;
            }
            line = std::string_view(from, length);
            return true;
        }
        if (end_ - begin_ >= SERVICE_LOG_LONGEST_LINE) {
            // A damaged log: the line is read as its first bytes, the rest skipped.
            const bool was_skipping = skipping_;
            line = std::string_view(from, SERVICE_LOG_LONGEST_LINE);
            begin_ = end_;
            skipping_ = true;
            if (!was_skipping) return true;
            continue;
        }
        if (!fill()) {
            if (error_ != 0 || begin_ == end_ || skipping_) return false;
            // The last line, without its newline (a program cut while writing it).
            line = std::string_view(buffer_.data() + begin_, end_ - begin_);
            begin_ = end_;
            return true;
        }
    }
}

ServiceLogLines::ServiceLogLines(const std::string &text)
{
    headers_.emplace_back();  // the header lost: this release's order
    std::string_view rest(text);
    while (!rest.empty()) {
        const size_t end = rest.find(LINE_END);
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (without_return(line).empty()) continue;
        ServiceLogNames names;
        if (names.take_if_header(line)) {
            headers_.push_back(names);
            continue;
        }
        lines_.push_back(Line{all_fields(without_return(line)), headers_.size() - 1});
    }
}

std::string ServiceLogLines::field(size_t i, const char *name) const
{
    const Line &line = lines_.at(i);
    const int k = headers_[line.names].column(name);
    return k >= 0 && static_cast<size_t>(k) < line.fields.size() ? line.fields[static_cast<size_t>(k)] : "";
}

namespace {

// The columns a radio's earlier lines are read for.
struct CameFromColumns {
    int serial, model, came_from, flash;
    size_t most;  // fields to cut a line into
};

CameFromColumns came_from_columns(const ServiceLogNames &names)
{
    CameFromColumns c{names.column("serial"), names.column("model"), names.column("came_from"),
                      names.column("flash"), 0};
    for (const int k : {c.serial, c.model, c.came_from, c.flash})
        if (k >= 0 && static_cast<size_t>(k) + 1 > c.most) c.most = static_cast<size_t>(k) + 1;
    return c;
}

// The names of the header on the log's first line (this release's when it
// has none). Every header this program ever wrote has serial, model, flash
// and came_from at the same places, so the first one serves the whole log.
ServiceLogNames names_at_top(int fd)
{
    ServiceLogNames names;
    std::string first;
    char block[HEADER_BLOCK];
    while (first.size() < SERVICE_LOG_LONGEST_LINE) {
        const long n = read_file_at(fd, block, sizeof block, static_cast<int64_t>(first.size()));
        if (n <= 0) break;
        first.append(block, static_cast<size_t>(n));
        const size_t end = first.find(LINE_END);
        if (end != std::string::npos) {
            first.resize(end);
            break;
        }
    }
    names.take_if_header(first);
    return names;
}

std::string_view field_at(const std::string_view *fields, size_t n, int k)
{
    return k >= 0 && static_cast<size_t>(k) < n ? fields[k] : std::string_view();
}

// What one line tells of the radio's software: "" when it is another radio's
// line or tells nothing.
std::string software_told(std::string_view line, const CameFromColumns &c, const std::string &serial,
                          const std::string &model)
{
    std::string_view fields[32];
    const size_t n = split_service_log_fields(line, fields, std::min(c.most, sizeof fields / sizeof fields[0]));
    if (field_at(fields, n, c.serial) != serial || field_at(fields, n, c.model) != model) return "";
    const std::string came_from(field_at(fields, n, c.came_from));
    if (told(came_from)) return came_from;
    const std::string flash(field_at(fields, n, c.flash));
    return told(flash) ? flash : "";
}

// The newest telling line of the radio among the whole lines that begin at
// or after floor, read from the end of the file (size bytes) backwards.
std::string newest_software_told(int fd, int64_t size, int64_t floor, const CameFromColumns &c,
                                 const std::string &serial, const std::string &model)
{
    std::vector<char> buffer(READ_BLOCK + SERVICE_LOG_LONGEST_LINE);
    size_t carried = 0;  // the start of a line cut by the block below, at buffer's end
    int64_t position = size;
    while (position > floor) {
        const size_t room = buffer.size() - carried;
        const size_t want = static_cast<size_t>(std::min<int64_t>(position - floor, static_cast<int64_t>(room)));
        // The block goes in front of what was carried, which follows it in the file.
        char *block = buffer.data() + room - want;
        if (read_file_at(fd, block, want, position - static_cast<int64_t>(want)) != static_cast<long>(want)) return "";
        position -= static_cast<int64_t>(want);
        const char *begin = block;
        const char *end = buffer.data() + buffer.size();  // block and carried bytes, contiguous
        // Whole lines from the end: each ends before the next one's newline.
        const char *line_end = end;
        for (;;) {
            const void *newline = ::memrchr(begin, LINE_END, static_cast<size_t>(line_end - begin));
            const char *p = newline != nullptr ? static_cast<const char *>(newline) + 1 : begin;
            if (p == begin && position > floor) break;  // its start is in the block below
            const std::string_view line(p, static_cast<size_t>(line_end - p));
            if (!line.empty() && line.size() <= SERVICE_LOG_LONGEST_LINE) {
                std::string told_here = software_told(line, c, serial, model);
                if (!told_here.empty()) return told_here;
            }
            if (p == begin) return "";
            line_end = p - 1;
        }
        // The cut line's start goes to the end of the buffer for the next round;
        // one longer than the longest kept is damage and is dropped.
        carried = static_cast<size_t>(line_end - begin);
        if (carried > SERVICE_LOG_LONGEST_LINE) carried = 0;
        std::memmove(buffer.data() + buffer.size() - carried, begin, carried);
    }
    return "";
}

// The last answer: for this radio, from this file up to this size.
struct CameFromAnswer {
    std::string serial, model, software;
    FileStatus file;
    bool known = false;
};
CameFromAnswer last_answer;

}  // namespace

std::string software_the_radio_came_from(const char *path, const std::string &serial, const std::string &model)
{
    FileHandle file(open_file_for_reading(path));
    FileStatus status;
    if (!file.is_open() || !file_status_of(file.fd(), status)) return "";
    CameFromAnswer &last = last_answer;
    const bool same_radio = last.known && last.serial == serial && last.model == model;
    // The same file, only grown since: only its new lines are read.
    const bool grown = same_radio && last.file.device == status.device && last.file.inode == status.inode &&
                       last.file.size <= status.size;
    if (grown && last.file.size == status.size) return last.software;
    const int64_t floor = grown ? last.file.size : 0;
    const CameFromColumns columns = came_from_columns(names_at_top(file.fd()));
    std::string software = newest_software_told(file.fd(), status.size, floor, columns, serial, model);
    if (software.empty() && grown) software = last.software;
    last = CameFromAnswer{serial, model, software, status, true};
    return software;
}
