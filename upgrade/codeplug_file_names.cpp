/*
 * Builds the names of a radio's backup, transfer and claim files, and takes the claim's lock. Two
 * static variables hold the mode and the port's transfer name; name_codeplug_files_for_station
 * sets both, and nothing here sets them back. It has to run before codeplug_files_for or
 * transfer_file, which otherwise answer with the one-radio names.
 */
#include "upgrade/codeplug_file_names.h"

#include <cctype>
#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "core/result_codes.h"
#include "platform/file_lock.h"
#include "upgrade/codeplug_archive.h"
#include "upgrade/codeplug_backup.h"

namespace {

constexpr size_t NAME_ROOM = 96;
constexpr size_t READABLE_PART = 24;  // of the device's own name, so the technician sees which port it is
constexpr uint64_t FNV_OFFSET = 0xCBF29CE484222325ull;
constexpr uint64_t FNV_PRIME = 0x100000001B3ull;

bool station_naming = false;
char transfer_name[NAME_ROOM] = "new_ext.img";

uint64_t digest_of(const std::string &text)
{
    uint64_t hash = FNV_OFFSET;
    // The cast keeps bytes above 0x7F from being sign-extended into the upper bits of the hash;
    // the multiplication wraps modulo 2^64.
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= FNV_PRIME;
    }
    return hash;
}

}  // namespace

std::string station_transfer_file(const std::string &device)
{
    // Two names of one device (a by-id link and /dev/ttyUSB0) are one port;
    // two devices whose long names differ only at the end are two.
    const std::string resolved = resolved_path(device);
    // A device that does not resolve, such as an unplugged one, is named by the text given.
    const std::string &port = resolved.empty() ? device : resolved;
    const size_t slash = port.find_last_of('/');
    std::string readable;
    for (const char c : port.substr(slash == std::string::npos ? 0 : slash + 1)) {
        if (readable.size() == READABLE_PART) break;
        readable += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ? c : '_';
    }
    // The longest name is 8 + 24 + 1 + 16 + 4 = 53 characters, so it is not cut short.
    char name[NAME_ROOM];
    std::snprintf(name, sizeof name, "new_ext-%s-%016" PRIx64 ".img", readable.c_str(), digest_of(port));
    return name;
}

void name_codeplug_files_for_station(const std::string &device)
{
    // The name is filled in before the flag is set, so transfer_file never returns a half-written
    // one.
    std::snprintf(transfer_name, sizeof transfer_name, "%s", station_transfer_file(device).c_str());
    station_naming = true;
}

std::string station_backup_file(const unsigned char *serial)
{
    return "orig_ext-" + archive_serial_text(serial) + ".img";
}

std::string station_radio_claim_file(const unsigned char *serial)
{
    return "orig_ext-" + archive_serial_text(serial) + ".lck";
}

CodeplugFiles codeplug_files_for(const unsigned char *serial)
{
    CodeplugFiles files;
    if (!station_naming) {
        if (serial != nullptr) files.other_backup = station_backup_file(serial);
        return files;
    }
    if (serial != nullptr) {
        files.backup = station_backup_file(serial);
        files.other_backup = BACKUP_CODEPLUG_FILE;
        files.radio_claim = station_radio_claim_file(serial);
    }
    files.transfer = transfer_name;
    return files;
}

const char *transfer_file() { return station_naming ? transfer_name : TRANSFER_FILE; }

int RadioSerialClaim::take(const CodeplugFiles &files)
{
    // Empty in one-radio mode, and in a station until the serial number is known: nothing is
    // locked then.
    if (files.radio_claim.empty()) return RESULT_OK;
    switch (lock_.take(files.radio_claim)) {
    case FileLockStatus::held: return RESULT_OK;
    case FileLockStatus::busy: return RESULT_SERIAL_NUMBER_IN_USE;
    default: return RESULT_FILE_OPEN_FAILED;
    }
}
