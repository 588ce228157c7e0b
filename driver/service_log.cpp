#include "driver/service_log.h"

#include <cerrno>
#include <cstdio>

#include "core/result_codes.h"
#include "platform/append_file.h"
#include "screens/displays.h"

namespace {

constexpr char SEPARATOR = '\t';
constexpr const char *NONE = "-";
constexpr const char *STOPPED_WORDS = "stopped by the operator";

// The screen's words; for an attempt the operator stopped, where it stood,
// since the next attempt goes on from there.
std::string result_words_of(const AttemptRecord &record)
{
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
        text += (u >= 0x20 && u <= 0x7E) ? c : '.';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text.empty() ? NONE : text;
}

std::string number_or_none(int n) { return n < 0 ? NONE : std::to_string(n); }

}  // namespace

std::string service_log_header()
{
    return "start\tseconds\tserial\tmodel\ttype\tflash\tfrom\treached\tresult\twords\tcodeplug\tarchive\twhy\n";
}

std::string service_log_line(const AttemptRecord &record)
{
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", record.seconds);
    const std::string fields[] = {
        record.start_time,
        seconds,
        field(record.serial_number),
        field(record.model_number),
        number_or_none(record.model_type),
        field(record.flash_part_number),
        number_or_none(record.state_at_start),
        number_or_none(record.state_reached),
        std::to_string(record.result),
        result_words_of(record),
        codeplug_outcome_name(record.codeplug),
        field(record.archive),
        field(record.codeplug_why),
    };
    std::string line;
    for (const std::string &f : fields) {
        if (!line.empty()) line += SEPARATOR;
        line += f;
    }
    return line + '\n';
}

int append_to_service_log(const AttemptRecord &record)
{
    if (append_durably(SERVICE_LOG_FILE, service_log_header(), service_log_line(record)) == 0) return 0;
    return errno != 0 ? errno : EIO;
}
