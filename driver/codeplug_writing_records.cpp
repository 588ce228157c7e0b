/*
 * Tells from the service log whether a radio's codeplug may have been left partly written. The
 * rows with the radio's serial and model numbers are replayed in file order, so a later row can
 * overrule an earlier one. The path forms read the log and hand its text to that scan; an
 * unreadable file gives false.
 */
#include "driver/codeplug_writing_records.h"

#include <cstdlib>
#include <string>

#include "core/radio_identity.h"
#include "driver/service_log.h"
#include "driver/service_log_reader.h"

namespace {

// The state fields are numbers; anything else counts as nothing stored.
int state_field(const std::string &text)
{
    char *end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The whole text must be a number: "4" gives 4, while "" and "4x" give -1, which matches no
    // state tested below.
    return !text.empty() && *end == '\0' ? static_cast<int>(value) : -1;
}

constexpr int CODEPLUG_STEP = 4;      // the state in which the codeplug is converted
constexpr int PAST_CODEPLUG_STEP = 5;  // the codeplug done: a later upgrade starts afresh

}  // namespace

bool log_shows_codeplug_writing(const ServiceLogLines &log, const unsigned char *identity)
{
    const char *bytes = reinterpret_cast<const char *>(identity);
    const std::string serial = identity_field(std::string(bytes, SERIAL_NUMBER_LENGTH));
    const std::string model = identity_field(std::string(bytes + SERIAL_NUMBER_LENGTH, MODEL_NUMBER_LENGTH));
    bool writing = false;
    for (size_t i = 0; i < log.size(); ++i) {
        if (log.field(i, "serial") != serial || log.field(i, "model") != model) continue;
        const int reached = state_field(log.field(i, "reached"));
        if (reached >= PAST_CODEPLUG_STEP) {
            writing = false;
            continue;
        }
        const std::string archive = log.field(i, "archive");
        // Rows below state 4, or at 4 without an archive, leave the answer of the earlier rows
        // standing.
        if (reached == CODEPLUG_STEP && !archive.empty() && archive != SERVICE_LOG_NONE) writing = true;
    }
    return writing;
}

bool service_log_shows_codeplug_writing(const char *path, const unsigned char *identity)
{
    std::string text;
    if (!read_service_log_file(path, text)) return false;
    return log_shows_codeplug_writing(ServiceLogLines(text), identity);
}

bool this_directory_shows_codeplug_writing(const unsigned char *identity)
{
    return service_log_shows_codeplug_writing(SERVICE_LOG_FILE, identity);
}
