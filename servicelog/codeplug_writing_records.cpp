#include "servicelog/codeplug_writing_records.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "core/radio_identity.h"
#include "servicelog/service_log.h"
#include "servicelog/service_log_reader.h"

namespace {

// The state fields are numbers; anything else counts as nothing stored.
int state_field(const std::string &text)
{
    char *end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' ? static_cast<int>(value) : -1;
}

constexpr int CODEPLUG_STEP = 4;      // the state in which the codeplug is converted
constexpr int PAST_CODEPLUG_STEP = 5;  // the codeplug done: a later upgrade starts afresh

}  // namespace

namespace {

// The radio's identity as its lines show it, and what its lines so far tell.
struct CodeplugWritingSeen {
    std::string serial, model;
    bool writing = false;

    explicit CodeplugWritingSeen(const unsigned char *identity)
    {
        const char *bytes = reinterpret_cast<const char *>(identity);
        serial = identity_field(std::string(bytes, SERIAL_NUMBER_LENGTH));
        model = identity_field(std::string(bytes + SERIAL_NUMBER_LENGTH, MODEL_NUMBER_LENGTH));
    }

    // One attempt's line, oldest first.
    void take(const std::string &line_serial, const std::string &line_model, const std::string &reached_field,
              const std::string &archive)
    {
        if (line_serial != serial || line_model != model) return;
        const int reached = state_field(reached_field);
        if (reached >= PAST_CODEPLUG_STEP) writing = false;
        else if (reached == CODEPLUG_STEP && !archive.empty() && archive != SERVICE_LOG_NONE) writing = true;
    }
};

std::string field_of(const std::string_view *fields, size_t count, int column)
{
    return column >= 0 && static_cast<size_t>(column) < count ? std::string(fields[column]) : std::string();
}

}  // namespace

bool log_shows_codeplug_writing(const ServiceLogLines &log, const unsigned char *identity)
{
    CodeplugWritingSeen seen(identity);
    for (size_t i = 0; i < log.size(); ++i)
        seen.take(log.field(i, "serial"), log.field(i, "model"), log.field(i, "reached"), log.field(i, "archive"));
    return seen.writing;
}

bool service_log_shows_codeplug_writing(const char *path, const unsigned char *identity)
{
    // A depot's log grows for years: read a line at a time.
    ServiceLogStream log(path);
    ServiceLogNames names;
    CodeplugWritingSeen seen(identity);
    constexpr size_t MOST_FIELDS = 64;
    std::string_view fields[MOST_FIELDS];
    std::string_view line;
    while (log.next_line(line)) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || names.take_if_header(line)) continue;
        const size_t count = split_service_log_fields(line, fields, MOST_FIELDS);
        seen.take(field_of(fields, count, names.column("serial")), field_of(fields, count, names.column("model")),
                  field_of(fields, count, names.column("reached")), field_of(fields, count, names.column("archive")));
    }
    return log.error() == 0 && seen.writing;
}

bool this_directory_shows_codeplug_writing(const unsigned char *identity)
{
    return service_log_shows_codeplug_writing(SERVICE_LOG_FILE, identity);
}
