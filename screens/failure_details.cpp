// The words beside a result code: the failure screen's extra line (where a
// port failed and why, which check the image file failed, what to do when the
// radio does not answer) and the words an attempt's result is logged with.
// The code's own message is in failure_messages.cpp.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/progress_plan.h"
#include "core/result_codes.h"
#include "screens/displays.h"

namespace {

constexpr const char *NO_ANSWER = "No answer: check the accessory cable and switch the radio off and on";
constexpr const char *GARBLED_ANSWER = "Garbled answer: check the accessory cable";
constexpr const char *WRONG_ECHO = "Wrong echo: check the accessory cable and switch the radio off and on";

struct PortErrorWords {
    int error;
    const char *words;
};

// The reasons a technician meets, in the words that tell what to do.
constexpr PortErrorWords PORT_ERROR_WORDS[] = {
    {EACCES, "permission denied"},
    {EPERM, "permission denied"},
    {EBUSY, "device busy: another program has it open"},
    {ENOENT, "no such device: check the cable and --list-ports"},
    {ENODEV, "no such device: check the cable and --list-ports"},
    {ENXIO, "no such device: check the cable and --list-ports"},
    {EIO, "input/output error: check the cable and --list-ports"},
    {EISDIR, "a directory, not a serial device: see --list-ports"},
    {ENOTTY, "not a serial device: see --list-ports"},
    {ETIMEDOUT, "the line takes nothing more: check the cable"},
};

struct Advice {
    int code;
    const char *words;
};

constexpr Advice ADVICE[] = {
    {RESULT_NO_ACKNOWLEDGE, NO_ANSWER},
    {RESULT_REPLY_MISSING, NO_ANSWER},
    {RESULT_ECHO_MISSING, NO_ANSWER},
    {RESULT_NO_LOADER_ANSWER, NO_ANSWER},
    {RESULT_REPLY_CHECKSUM, GARBLED_ANSWER},
    {RESULT_REPLY_INCOMPLETE, GARBLED_ANSWER},
    {RESULT_ECHO_WRONG, WRONG_ECHO},  // the bootstrap's own speed, not the one -B chose
    {RESULT_RADIO_REFUSED, "The radio refused the request: switch it off and on and try again"},
    {RESULT_RADIO_WRITE_FAILED, "The radio could not write its memory: switch it off and on, try again"},
    {RESULT_INCONSISTENT_STATE, "The radio's upgrade record does not add up: note the code, ask support"},
    {RESULT_UNKNOWN_MODEL, "The radio's model number is not one this utility upgrades"},
    {RESULT_INVALID_APPLICATION, "FLASH holds no application that this utility upgrades from"},
    {RESULT_INTERNAL_EE_CHECKSUM, "The radio's internal personalisation is damaged: it needs service"},
    {RESULT_FILE_OPEN_FAILED, "Check that this directory can be written to"},
    {RESULT_DISK_SPACE, "Free at least 16 KB in this directory, then try again"},
    {RESULT_DISK_WRITE_FAILED, "Check the disk of this directory (full, read-only or failing)"},
    {RESULT_ALREADY_UPGRADED, "Nothing in the radio was changed"},
    {RESULT_CODEPLUG_BACKUP_MISSING, "Bring back orig_ext.img or codeplugs/, or if lost: --accept-default-codeplug"},
    {RESULT_SERIAL_NUMBER_IN_USE, "Nothing changed: finish that radio first, then switch this one off and on"},
    {RESULT_BAD_PROTOCOL, "Correct the command string: a type-01 command opens protocol 00 or 03"},
    {RESULT_BAD_COMMAND_TYPE, "Correct the command string: its type is 01, 02, 03, 04, 05 or 0C"},
    {RESULT_NO_PROTOCOL, "No protocol is open: begin with a type-01 command (010005 or 01030X)"},
};

// The radio did not answer, or answered garbled or with a wrong echo.
bool is_link_code(int code)
{
    for (const Advice &row : ADVICE)
        if (row.code == code) return row.words == NO_ANSWER || row.words == GARBLED_ANSWER || row.words == WRONG_ECHO;
    return false;
}

bool is_port_code(int code)
{
    return code == RESULT_PORT_OPEN_FAILED || code == RESULT_PORT_WRITE_FAILED || code == RESULT_LINE_SETTING_FAILED;
}

// The end of a path in room characters, "..." in front when it had to be cut.
std::string path_end(const std::string &path, size_t room)
{
    const std::string dots = "...";
    if (path.size() <= room) return path;
    return room > dots.size() ? dots + path.substr(path.size() - (room - dots.size())) : "";
}

// "<prefix>: <words>", the prefix (a path) shortened from its front so that the
// whole fits the line: the end of a path is what tells devices apart.
std::string fit_line(const std::string &prefix, const std::string &words)
{
    const std::string rest = ": " + words;
    const size_t room = FAILURE_DETAIL_WIDTH > rest.size() ? FAILURE_DETAIL_WIDTH - rest.size() : 0;
    return (path_end(prefix, room) + rest).substr(0, FAILURE_DETAIL_WIDTH);
}

// A permission refused, with the group that would give it where a user can
// join one.
std::string permission_words(const FailureFacts &facts)
{
    if (facts.port_group.empty()) return "permission denied: ask the administrator for access";
    if (facts.port_group_joined_since_login)
        return "permission denied: log out and in again to use the " + facts.port_group + " group";
    return "permission denied: add the user to the " + facts.port_group + " group";
}

std::string port_detail(int code, const FailureFacts &facts)
{
    if (facts.port_device.empty()) return "";
    if (facts.port_error == EBUSY && facts.port_holder_pid > 0)
        return fit_line(facts.port_device,
                        port_error_words(EBUSY) + " (pid " + std::to_string(facts.port_holder_pid) + ")");
    if (facts.port_error == EACCES || facts.port_error == EPERM)
        return fit_line(facts.port_device, permission_words(facts));
    if (facts.port_error != 0) return fit_line(facts.port_device, port_error_words(facts.port_error));
    if (facts.port_speed_asked > 0) {
        char words[FAILURE_DETAIL_WIDTH + 1];
        std::snprintf(words, sizeof words, "cannot run at %ld bit/s, the adapter gives %ld", facts.port_speed_asked,
                      facts.port_speed_given);
        return fit_line(facts.port_device, words);
    }
    if (code == RESULT_PORT_OPEN_FAILED) return fit_line(facts.port_device, "did not open");
    return fit_line(facts.port_device, "did not take the line settings");
}


// Why a file of the current directory cannot be read or made, in the words a
// technician acts on; otherwise the fallback.
const char *file_error_words(int error, const char *fallback)
{
    switch (error) {
    case ENOENT: return "not found in this directory";
    case EACCES:
    case EPERM: return "permission denied: the user may not read or write it here";
    case EROFS: return "read-only directory: run the utility from a writable one";
    case EINVAL: return "not a regular file";
    case EISDIR: return "a directory, not a file";
    default: return fallback;
    }
}

// A file of the current directory that is not there: where it was looked for.
std::string not_found_detail(const FailureFacts &facts)
{
    // A path with a directory of its own says where it was looked for.
    if (facts.directory.empty() || facts.image_file.find('/') != std::string::npos)
        return fit_line(facts.image_file, "not found");
    const std::string words = ": not found in ";
    const size_t used = facts.image_file.size() + words.size();
    const size_t room = FAILURE_DETAIL_WIDTH > used ? FAILURE_DETAIL_WIDTH - used : 0;
    return (facts.image_file + words + path_end(facts.directory, room)).substr(0, FAILURE_DETAIL_WIDTH);
}

std::string image_file_detail(int code, const FailureFacts &facts)
{
    if (facts.image_file.empty()) return "";
    char words[FAILURE_DETAIL_WIDTH + 1];
    switch (code) {
    case RESULT_TEXT_IMAGE_UNREADABLE:
    case RESULT_IMAGE_NOT_PRESENT:
        if (facts.image_file_error == ENOENT) return not_found_detail(facts);
        // A read that failed (a disk or a USB stick going bad): the system's words.
        if (facts.image_file_error != 0 && file_error_words(facts.image_file_error, nullptr) == nullptr) {
            std::string error = std::strerror(facts.image_file_error);
            if (!error.empty()) error[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(error[0])));
            return fit_line(facts.image_file, "cannot be read: " + error);
        }
        return fit_line(facts.image_file, file_error_words(facts.image_file_error,
                                                           "not found, or not readable, in this directory"));
    case RESULT_IMAGE_FILE_SIZE:
        if (facts.image_file_found_size >= 0)
            std::snprintf(words, sizeof words, "wrong size: %ld bytes, it must be %ld", facts.image_file_found_size,
                          facts.image_file_size);
        else
            std::snprintf(words, sizeof words, "wrong size: it must be %ld bytes", facts.image_file_size);
        return fit_line(facts.image_file, words);
    case RESULT_IMAGE_FILE_STAMP:
        return fit_line(facts.image_file, "wrong build stamp: not this release's image file");
    default:
        return fit_line(facts.image_file, "check byte wrong: the file is damaged, copy it again");
    }
}

// Which byte the radio did not keep, and that the next attempt redoes the
// step (its state was not advanced). FLASH addresses have 20 bits, EEPROM
// addresses 16.
std::string read_back_detail(const FailureFacts &facts)
{
    if (facts.read_back_memory.empty())
        return "The radio read back otherwise than it was written: try again";
    const int digits = facts.read_back_memory == "FLASH" ? 5 : 4;
    char words[FAILURE_DETAIL_WIDTH + 1];
    std::snprintf(words, sizeof words, "%s at 0x%0*lX: expected %02X, found %02X: try again",
                  facts.read_back_memory.c_str(), digits, facts.read_back_address, facts.read_back_expected & 0xFF,
                  facts.read_back_found & 0xFF);
    return words;
}

// The advice for a radio that does not answer or answers garbled, naming the
// port it was heard on: "No answer on /dev/ttyUSB0: check the cable, ...".
std::string link_advice(int code, const FailureFacts &facts)
{
    const char *head = "No answer on ";
    std::string rest = ": check the cable, switch the radio off and on";
    if (code == RESULT_ECHO_WRONG) {
        head = "Wrong echo on ";
    } else if (code == RESULT_REPLY_CHECKSUM || code == RESULT_REPLY_INCOMPLETE) {
        head = "Garbled answer on ";
        rest = ": check the cable";
        if (facts.slower_speed_option != 0)
            rest += std::string(", or try a lower speed (-B") + facts.slower_speed_option + ")";
    }
    const size_t used = std::strlen(head) + rest.size();
    const size_t room = FAILURE_DETAIL_WIDTH > used ? FAILURE_DETAIL_WIDTH - used : 0;
    return (head + path_end(facts.link_device, room) + rest).substr(0, FAILURE_DETAIL_WIDTH);
}

}  // namespace

PartWayLines part_way_lines(int stored_state)
{
    const int step = upgrade_step_number(stored_state);
    if (stored_state < 1 || step == 0) return {};
    char first[FAILURE_DETAIL_WIDTH + 1];
    std::snprintf(first, sizeof first,
                  "The radio is part-way (step %d of %d): switch it off and on, then press a key", step,
                  UPGRADE_STEP_COUNT);
    return {first, "here to go on (same PC, same directory). Keep orig_ext.img and codeplugs/."};
}

std::string port_error_words(int error)
{
    for (const PortErrorWords &row : PORT_ERROR_WORDS)
        if (row.error == error) return row.words;
    std::string words = std::strerror(error);
    if (!words.empty()) words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
    return words;
}

std::string failure_detail(int code, const FailureFacts &facts)
{
    if (is_port_code(code)) return port_detail(code, facts);
    if (code == RESULT_IMAGE_NOT_PRESENT || code == RESULT_TEXT_IMAGE_UNREADABLE || code == RESULT_IMAGE_FILE_SIZE ||
        code == RESULT_IMAGE_FILE_STAMP || code == RESULT_IMAGE_FILE_DAMAGED)
        return image_file_detail(code, facts);
    if (code == RESULT_READ_BACK_DIFFERS) return read_back_detail(facts);
    if ((code == RESULT_BAD_RECORD_TYPE || code == RESULT_BAD_RECORD) && facts.text_image_line > 0)
        return fit_line(facts.text_image,
                        "line " + std::to_string(facts.text_image_line) + ": " + facts.text_image_fault);
    if (code == RESULT_FILE_OPEN_FAILED && !facts.file_fault_name.empty())
        return fit_line(facts.file_fault_name, facts.file_fault_words);
    if (code == RESULT_FILE_OPEN_FAILED && facts.directory_error != 0)
        return fit_line("this directory", file_error_words(facts.directory_error, "no file can be made here"));
    if (!facts.link_device.empty() && is_link_code(code)) return link_advice(code, facts);
    // A reply garbled or cut short at the service link's speed: a slower one
    // may carry it, where there is a slower one.
    if ((code == RESULT_REPLY_CHECKSUM || code == RESULT_REPLY_INCOMPLETE) && facts.slower_speed_option != 0)
        return std::string(GARBLED_ANSWER) + ", or try a lower speed (-B" + facts.slower_speed_option + ")";
    for (const Advice &row : ADVICE)
        if (row.code == code) return row.words;
    return "";
}

const char *result_words(int code)
{
    if (code == RESULT_OK) return "Upgrade successfully completed.";
    if (code == RESULT_OPERATOR_DECLINED) return "Radio not upgraded: you chose not to continue.";
    return failure_message(code).text;
}
