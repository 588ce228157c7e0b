/*
 * Writes one tab-separated line per upgrade attempt or inspection to the service log. The COLUMNS
 * table drives both the header and the line, so the two keep the same columns in the same order.
 * service_log_context collects what the record does not hold, such as port, host and packed image
 * stamp; an append function then adds its detail, has both texts built and gives them to
 * append_durably. The context has to be built before the append, because it may search the log for
 * the software a resumed radio came from.
 */
#include "servicelog/service_log.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "core/result_codes.h"
#include "failure/failure_facts.h"
#include "servicelog/service_log_reader.h"
#include "upgrade/attempt_outcome.h"
#include "upgrade/upgrade_steps.h"
#include "images/fileinfo.h"
#include "platform/append_file.h"
#include "platform/files.h"
#include "platform/machine_name.h"
#include "platform/user_name.h"
#include "platform/serial_port.h"
#include "radio/read_back.h"
#include "screens/displays.h"

namespace {

// field() turns control bytes, this one included, into blanks, so a value passed through it cannot
// shift the columns after it.
constexpr char SEPARATOR = '\t';
constexpr const char *STOPPED_WORDS = "stopped by the operator";
constexpr const char *DEFAULT_CODEPLUG_WORDS =
    "Upgrade completed; the original personalisation could not be processed: the default codeplug went in";
constexpr const char *DEFAULT_CODEPLUG_ADVICE = "re-personalise the radio";
constexpr const char *HEX_PREFIX = "hex:";
constexpr int STAMP_BYTES = 4;

// The screen's words; for an attempt the operator stopped, where it stood,
// since the next attempt goes on from there.
std::string result_words_of(const AttemptRecord &record)
{
    // Comes first because record.result is RESULT_OK here and would otherwise give the words for
    // that code; the logged code alone shows that the default codeplug went in.
    if (logged_result(record) == RESULT_CODEPLUG_NOT_CONVERTIBLE && record.result == RESULT_OK)
        return DEFAULT_CODEPLUG_WORDS;
    if (record.result != RESULT_STOPPED_BY_OPERATOR) return result_words(record.result);
    if (record.step.empty()) return STOPPED_WORDS;
    return std::string(STOPPED_WORDS) + " while " + record.step;
}

// Printable, without the separator; trailing blanks (the radio pads its
// numbers) dropped.
std::string field(const std::string &bytes)
{
    std::string text;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        // Each unprintable byte becomes one blank, and blanks at the end go: AB, a tab, 1 and two
        // blanks give AB 1.
        text += (u >= 0x20 && u <= 0x7E) ? c : ' ';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // A value that is empty or all blank is written as SERVICE_LOG_NONE, so the column is never
    // left empty.
    return text.empty() ? SERVICE_LOG_NONE : text;
}

std::string number_or_none(int n) { return n < 0 ? SERVICE_LOG_NONE : std::to_string(n); }

std::string state_words_or_none(int state) { return state < 0 ? SERVICE_LOG_NONE : upgrade_state_words(state); }

// The part number the flash field tells: the application found, or for a
// radio refused for its software, what stood where one was looked for.
const std::string &flash_found(const AttemptRecord &record)
{
    if (record.flash_part_number.empty() && record.result == RESULT_INVALID_APPLICATION)
        return record.other_part_number;
    return record.flash_part_number;
}

std::string detail_of(const AttemptRecord &record, const ServiceLogContext &context)
{
    // With the default codeplug the record's reason and the advice take the place of
    // context.detail, which append_to_service_log does not fill for RESULT_OK.
    if (logged_result(record) == RESULT_CODEPLUG_NOT_CONVERTIBLE && record.result == RESULT_OK)
        return record.codeplug_why.empty() ? DEFAULT_CODEPLUG_ADVICE
                                           : record.codeplug_why + ": " + DEFAULT_CODEPLUG_ADVICE;
    return context.detail;
}

// The first four bytes of the packed image file as they are now; "" when it
// cannot be read.
std::string stamp_of_packed_file()
{
    FileHandle file(open_file_for_reading(PACKED_IMAGE_FILE));
    unsigned char bytes[STAMP_BYTES];
    // A file shorter than four bytes counts as unreadable, so no half-filled stamp is written.
    if (!file.is_open() || read_file_at(file.fd(), bytes, sizeof bytes, 0) != STAMP_BYTES) return "";
    unsigned long stamp = 0;
    // First byte highest: 12 34 56 78 in hex gives 0x12345678, whatever the machine's byte order.
    for (const unsigned char b : bytes) stamp = (stamp << 8) | b;
    return packed_stamp_field(stamp);
}

// Neither 0 nor a negative, unknown state counts as resumed, and without this service_log_context
// does not search the log.
bool resumed(const AttemptRecord &record) { return record.state_at_start >= 1; }

}  // namespace

int logged_result(const AttemptRecord &record)
{
    return logged_code(record);
}

// One unprintable byte turns the whole number into hex, so that two damaged numbers stay distinct
// where field() could blank both to the same text. Bytes 41 01 give hex:4101; an empty number
// counts as printable and gives SERVICE_LOG_NONE.
std::string identity_field(const std::string &bytes)
{
    bool printable = true;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u > 0x7E) printable = false;
    }
    if (printable) return field(bytes);
    std::string text = HEX_PREFIX;
    char hex[3];
    for (const char c : bytes) {
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(c));
        text += hex;
    }
    return text;
}

// Takes the stamp as seconds since 1970: 0 gives 0x00000000 1970-01-01 00:00:00 UTC. The date
// stays ? when gmtime cannot express it.
std::string packed_stamp_field(unsigned long stamp)
{
    char text[64];
    const std::time_t when = static_cast<std::time_t>(stamp);
    char utc[32] = "?";
    if (const std::tm *t = std::gmtime(&when)) std::strftime(utc, sizeof utc, "%Y-%m-%d %H:%M:%S UTC", t);
    std::snprintf(text, sizeof text, "0x%08lX %s", stamp, utc);
    return text;
}

namespace {

using Record = const AttemptRecord &;
using Context = const ServiceLogContext &;

// Every column with what its field holds, in the order of the line.
struct Column {
    const char *name;
    std::string (*value)(Record record, Context context);
};
// Header, line and column count all follow from this table. The report looks its columns up by
// these names, so a name changed here alone would no longer be found there.
const Column COLUMNS[] = {
    {"start", [](Record r, Context) { return r.start_time; }},
    {"seconds", [](Record r, Context) {
         char seconds[32];
         std::snprintf(seconds, sizeof seconds, "%.1f", r.seconds);
         return std::string(seconds);
     }},
    {"serial", [](Record r, Context) { return identity_field(r.serial_number); }},
    {"model", [](Record r, Context) { return identity_field(r.model_number); }},
    {"type", [](Record r, Context) { return number_or_none(r.model_type); }},
    {"flash", [](Record r, Context) { return field(flash_found(r)); }},
    {"from", [](Record r, Context) { return number_or_none(r.state_at_start); }},
    {"reached", [](Record r, Context) { return number_or_none(r.state_reached); }},
    {"result", [](Record r, Context) { return std::to_string(logged_result(r)); }},
    {"words", [](Record r, Context c) { return c.words.empty() ? result_words_of(r) : field(c.words); }},
    {"codeplug", [](Record r, Context) { return std::string(codeplug_outcome_name(r.codeplug)); }},
    {"archive", [](Record r, Context) { return field(r.archive); }},
    {"why", [](Record r, Context) { return field(r.codeplug_why); }},
    {"port", [](Record, Context c) { return field(c.port); }},
    {"release", [](Record, Context c) { return field(c.release); }},
    {"stamp", [](Record, Context c) { return field(c.stamp); }},
    {"came_from", [](Record, Context c) { return field(c.came_from); }},
    {"programmed", [](Record r, Context) { return field(r.programmed_part_number); }},
    {"detail", [](Record r, Context c) { return field(detail_of(r, c)); }},
    {"from_step", [](Record r, Context) { return state_words_or_none(r.state_at_start); }},
    {"reached_step", [](Record r, Context) { return state_words_or_none(r.state_reached); }},
    {"verified", [](Record, Context c) { return field(c.verified); }},
    {"link_speed", [](Record, Context c) {
         return c.link_speed > 0 ? std::to_string(c.link_speed) : std::string(SERVICE_LOG_NONE);
     }},
    {"utc_offset", [](Record r, Context) { return field(r.utc_offset); }},
    {"host", [](Record, Context c) { return field(c.host); }},
    {"user", [](Record, Context c) { return field(c.user); }},
};
constexpr size_t COLUMN_COUNT = sizeof COLUMNS / sizeof COLUMNS[0];

}  // namespace

size_t service_log_column_count() { return COLUMN_COUNT; }

// A position past the end gives null, so a caller can walk the names until it meets one.
const char *service_log_column_name(size_t column) { return column < COLUMN_COUNT ? COLUMNS[column].name : nullptr; }

std::string service_log_header()
{
    std::string header;
    for (const Column &column : COLUMNS) header += std::string(column.name) + SEPARATOR;
    header.back() = '\n';
    return header;
}

std::string service_log_line(const AttemptRecord &record, const ServiceLogContext &context)
{
    std::string line;
    for (const Column &column : COLUMNS) line += column.value(record, context) + SEPARATOR;
    line.back() = '\n';
    return line;
}

ServiceLogContext service_log_context(const AttemptRecord &record, const std::string &port, long link_speed)
{
    ServiceLogContext context;
    context.port = port;
    context.link_speed = link_speed;
    context.verified = verified_parts();
    context.release = MPT_RELEASE;
    context.stamp = stamp_of_packed_file();
    context.host = this_machine_name();
    context.user = this_user_name();
    context.came_from = flash_found(record);
    // A resumed radio may have no application left to name its old software, so the log is
    // searched for it. The numbers are passed in the form identity_field gives the log's own
    // columns, or they would not match.
    if (context.came_from.empty() && resumed(record))
        context.came_from = software_the_radio_came_from(SERVICE_LOG_FILE, identity_field(record.serial_number),
                                                         identity_field(record.model_number));
    return context;
}

int append_to_service_log(const AttemptRecord &record, const RadioLink &link, bool *written)
{
    ServiceLogContext context = service_log_context(record, link_device_path(link.settings),
                                                    link.settings.link_speed.bits_per_second);
    if (record.result != RESULT_OK) context.detail = failure_detail(record.result, failure_facts(link));
    const int appended = append_durably(SERVICE_LOG_FILE, service_log_header(), service_log_line(record, context));
    // Saved at once, before a later call can change errno.
    const int error = errno;
    // Set before the success check, so it is filled in whatever the return value is; null means
    // the caller does not ask.
    if (written != nullptr) *written = appended == APPEND_NOT_CONFIRMED;
    if (appended == 0) return 0;
    // EIO is returned when errno was 0, because a return of 0 would tell the caller the append
    // succeeded.
    return error != 0 ? error : EIO;
}

int append_inspection_to_service_log(const AttemptRecord &record, const RadioLink &link, const std::string &verdict,
                                     bool *written)
{
    ServiceLogContext context = service_log_context(record, link_device_path(link.settings),
                                                    link.settings.link_speed.bits_per_second);
    // Words that are not empty replace result_words_of in the words column, while the result
    // column still holds logged_result(record).
    context.words = INSPECTED_WORDS;
    context.detail = verdict;
    const int appended = append_durably(SERVICE_LOG_FILE, service_log_header(), service_log_line(record, context));
    const int error = errno;
    if (written != nullptr) *written = appended == APPEND_NOT_CONFIRMED;
    if (appended == 0) return 0;
    return error != 0 ? error : EIO;
}
