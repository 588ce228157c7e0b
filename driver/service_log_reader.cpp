/*
 * Splits the log's text into attempt lines and one list of names, then finds a field by pairing
 * name and value at the same position. software_from_earlier_lines walks those lines from the
 * newest back. Reading the file is a separate step, so the parsing works on any text.
 */
#include "driver/service_log_reader.h"

#include <cerrno>
#include <sstream>

#include "driver/service_log.h"
#include "platform/files.h"

namespace {

constexpr char SEPARATOR = '\t';

std::vector<std::string> split(const std::string &line)
{
    std::vector<std::string> fields;
    size_t begin = 0;
    // Empty fields are kept, or later ones would shift: "a\t\tb" gives three fields.
    for (;;) {
        const size_t end = line.find(SEPARATOR, begin);
        fields.push_back(line.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos) return fields;
        begin = end + 1;
    }
}

bool is_header(const std::vector<std::string> &fields) { return !fields.empty() && fields[0] == "start"; }

bool told(const std::string &field) { return !field.empty() && field != SERVICE_LOG_NONE; }

}  // namespace

ServiceLogLines::ServiceLogLines(const std::string &text)
{
    std::string header = service_log_header();
    // Without its newline, or the last name would never match.
    header.pop_back();
    const std::vector<std::string> ours = split(header);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        std::vector<std::string> fields = split(line);
        if (!is_header(fields)) {
            lines_.push_back(std::move(fields));
            continue;
        }
        names_ = std::move(fields);
        // A header of 13 names gets names 14 to 21 from this release's header.
        for (size_t i = names_.size(); i < ours.size(); ++i) names_.push_back(ours[i]);
    }
    if (names_.empty()) names_ = ours;  // the header lost: this release's order
}

std::string ServiceLogLines::field(size_t i, const char *name) const
{
    const std::vector<std::string> &line = lines_.at(i);
    // A line may be shorter than the names; a field it lacks reads as "".
    for (size_t k = 0; k < names_.size() && k < line.size(); ++k)
        if (names_[k] == name) return line[k];
    return "";
}

bool read_service_log_file(const char *path, std::string &text)
{
    FileHandle file(open_file_for_reading(path));
    if (!file.is_open()) return false;
    text.clear();
    char buffer[8192];
    for (int64_t offset = 0;;) {
        const long n = read_file_at(file.fd(), buffer, sizeof buffer, offset);
        if (n < 0) return false;
        if (n == 0) return true;
        text.append(buffer, static_cast<size_t>(n));
        // A short read is no end of file; the loop goes on until a read gives 0 bytes.
        offset += n;
    }
}

std::string software_from_earlier_lines(const ServiceLogLines &log, const std::string &serial,
                                        const std::string &model)
{
    // Testing before the decrement lets an unsigned index reach 0 without wrapping.
    for (size_t i = log.size(); i-- > 0;) {
        if (log.field(i, "serial") != serial || log.field(i, "model") != model) continue;
        const std::string came_from = log.field(i, "came_from");
        // A "-" here is no answer: flash is tried next, then an older line of the same radio.
        if (told(came_from)) return came_from;
        const std::string flash = log.field(i, "flash");
        if (told(flash)) return flash;
    }
    return "";
}
