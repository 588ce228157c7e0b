/*
 * Stores original codeplugs and internal EEPROMs as files that are only ever added, and finds them
 * again. A search lists the folder, parses the names for one serial text, sorts them newest first
 * by the stamp and number in the name (file times play no part), then reads each candidate and
 * compares its identity bytes, because a serial text alone does not settle which radio a file
 * belongs to. Archiving runs that search first and writes a new file only when the newest one of
 * the identity differs. Codeplugs and internal EEPROMs share the name parser and the writer and
 * differ in their extension.
 */
#include "upgrade/codeplug_archive.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "codeplug/ext_layout.h"
#include "codeplug/internal_ee_layout.h"
#include "codeplug/memory_copies.h"
#include "core/result_codes.h"
#include "platform/files.h"

namespace {

// The identity lies in the codeplug header as in the internal EEPROM, 0x200
// further on: file offsets 4..25.
constexpr const char *ARCHIVE_EXTENSION = ".img";
constexpr size_t STAMP_LENGTH = 15;  // YYYYMMDD-HHMMSS
// More archives in one second than this is no technician's work: refused as
// a folder that takes no new file.
constexpr int MOST_IN_ONE_SECOND = 1000;

// Explicit ASCII ranges keep the result independent of the locale. Neither '.' nor '/' passes, so
// a serial number cannot form a path.
bool is_name_character(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool all_digits(const std::string &text, size_t from, size_t count)
{
    // Checked before any character is read, so a name that is too short gives false.
    if (from + count > text.size()) return false;
    for (size_t i = from; i < from + count; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// An archive name of the serial text: its order among them (the stamp, then
// the number of the second, 1 for none); false for any other name.
struct ArchiveName {
    std::string name;
    std::string stamp;
    long number = 1;
};

// On false, parsed may already be partly filled, so callers use it only after true.
bool parse_archive_name(const std::string &name, const std::string &serial, ArchiveName &parsed)
{
    const size_t extension = std::strlen(ARCHIVE_EXTENSION);
    // The shortest name that fits: ten plain serial characters need 10 + 1 + 15 + 4 = 30. The
    // fixed positions read below rely on this check.
    if (name.size() < serial.size() + 1 + STAMP_LENGTH + extension) return false;
    if (name.compare(0, serial.size(), serial) != 0 || name[serial.size()] != '-') return false;
    if (name.compare(name.size() - extension, extension, ARCHIVE_EXTENSION) != 0) return false;
    const size_t stamp = serial.size() + 1;
    if (!all_digits(name, stamp, 8) || name[stamp + 8] != '-' || !all_digits(name, stamp + 9, 6)) return false;
    const size_t after = stamp + STAMP_LENGTH;
    const size_t end = name.size() - extension;
    parsed.name = name;
    parsed.stamp = name.substr(stamp, STAMP_LENGTH);
    parsed.number = 1;
    if (after == end) return true;
    // What is left between stamp and extension must be '-' and one to four digits: "-2" has length
    // 2, "-1000" has 5. The limit also keeps std::stol from overflowing. An internal EEPROM's name
    // fails here, since ".int" follows its stamp.
    if (name[after] != '-' || end - after < 2 || end - after > 5 || !all_digits(name, after + 1, end - after - 1))
        return false;
    parsed.number = std::stol(name.substr(after + 1, end - after - 1));
    return true;
}

// The archived files of a serial text, newest first.
std::vector<ArchiveName> archived_names(const std::string &serial)
{
    std::vector<std::string> names;
    std::vector<ArchiveName> found;
    // A folder that cannot be listed counts as an empty archive.
    if (!list_regular_files(CODEPLUG_ARCHIVE_FOLDER, names)) return found;
    for (const std::string &name : names) {
        ArchiveName parsed;
        if (parse_archive_name(name, serial, parsed)) found.push_back(parsed);
    }
    std::sort(found.begin(), found.end(), [](const ArchiveName &a, const ArchiveName &b) {
        // Stamps have a fixed width, so comparing them as text follows the time. The numbers are
        // compared as numbers, because as text "10" would sort before "9".
        return a.stamp != b.stamp ? a.stamp > b.stamp : a.number > b.number;
    });
    return found;
}

std::string archive_path(const std::string &name) { return std::string(CODEPLUG_ARCHIVE_FOLDER) + "/" + name; }

// The archived file, whole; false when it is not a codeplug of 8192 bytes.
bool read_archived(const std::string &path, unsigned char *codeplug)
{
    return read_exact_size_file(path.c_str(), codeplug, EXT_EE_SIZE) == ExactRead::read;
}

// The newest archived codeplug of the identity that fits, into codeplug.
bool newest_of_identity(const unsigned char *identity, unsigned char *codeplug, std::string &path,
                        const ArchivedCodeplugTest &fits = nullptr)
{
    for (const ArchiveName &archived : archived_names(archive_serial_text(identity))) {
        // Candidates are tested here so that the caller's codeplug stays unchanged until one
        // passes. The buffer is shared by all calls: a fits that searched the archive itself would
        // overwrite the candidate it is judging.
        static unsigned char candidate[EXT_EE_SIZE];
        const std::string candidate_path = archive_path(archived.name);
        // An unreadable file or one of the wrong size does not end the search; the next older one
        // is tried.
        if (!read_archived(candidate_path, candidate)) continue;
        if (std::memcmp(candidate + CODEPLUG_IDENTITY_OFFSET, identity, RADIO_IDENTITY_LENGTH) != 0) continue;
        // An empty fits accepts every candidate. It is asked only about files whose identity
        // already matches.
        if (fits && !fits(candidate)) continue;
        std::memcpy(codeplug, candidate, EXT_EE_SIZE);
        path = candidate_path;
        return true;
    }
    return false;
}

std::string stamp_of(std::time_t when)
{
    // The zeros stay when the time has no local form; such a name still parses and sorts as the
    // oldest.
    char stamp[32] = "00000000-000000";
    std::tm local{};
    if (localtime_r(&when, &local) != nullptr) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return stamp;
}

// Writes a new file of the archive, <serial>-<stamp>[-n]<extension>, whole
// and synced before it has its name, which never replaces another file. 0;
// 206 when the folder or the file cannot be made; 209 when writing fails.
int write_new_archive_entry(const std::string &serial, std::time_t when, const char *extension,
                            const unsigned char *bytes, size_t size, std::string &path)
{
    if (make_directory(CODEPLUG_ARCHIVE_FOLDER) != 0) return RESULT_FILE_OPEN_FAILED;
    const std::string base = archive_path(serial + "-" + stamp_of(when));
    for (int number = 1; number <= MOST_IN_ONE_SECOND; ++number) {
        // The first file of a second has no number, the next ones end in "-2", "-3" and so on.
        const std::string candidate = base + (number == 1 ? std::string() : "-" + std::to_string(number)) + extension;
        const int written = write_new_file_durably(candidate.c_str(), bytes, size);
        // Only a taken name is worth another number; the other failures end the attempt at once.
        // The write itself reports the taken name, so there is no earlier check that could be out
        // of date by then.
        if (written == DURABLE_NAME_TAKEN) continue;
        if (written == DURABLE_CREATE_FAILED) return RESULT_FILE_OPEN_FAILED;
        if (written != 0) return RESULT_DISK_WRITE_FAILED;
        path = candidate;
        return RESULT_OK;
    }
    return RESULT_FILE_OPEN_FAILED;
}

}  // namespace

// Different serial numbers can give the same text: a space followed by "_20ABCDEF" and "_20"
// followed by a space and "ABCDEF" both become "_20_20ABCDEF". Whoever finds a file by this text
// must therefore still compare the identity bytes.
std::string archive_serial_text(const unsigned char *serial)
{
    std::string text;
    // Runs over the fixed length and not to a terminator, so a zero byte becomes "_00".
    for (unsigned i = 0; i < SERIAL_NUMBER_LENGTH; ++i) {
        if (is_name_character(serial[i])) {
            text += static_cast<char>(serial[i]);
        } else {
            // Room for '_', two digits and the terminating zero.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "_%02X", serial[i]);
            text += escaped;
        }
    }
    return text;
}

int archive_codeplug(const unsigned char *codeplug, std::string &path)
{
    return archive_codeplug_at(codeplug, std::time(nullptr), path);
}

int archive_codeplug_at(const unsigned char *codeplug, std::time_t when, std::string &path)
{
    const unsigned char *identity = codeplug + CODEPLUG_IDENTITY_OFFSET;
    static unsigned char newest[EXT_EE_SIZE];
    std::string newest_path;
    // Only the newest file counts. If A and then B were archived, archiving A again writes a third
    // file, so the newest one shows what was archived last.
    if (newest_of_identity(identity, newest, newest_path) && std::memcmp(newest, codeplug, EXT_EE_SIZE) == 0) {
        path = newest_path;
        return RESULT_OK;
    }
    // The serial number is the first part of the identity, so the identity pointer serves for
    // both.
    return write_new_archive_entry(archive_serial_text(identity), when, ARCHIVE_EXTENSION, codeplug, EXT_EE_SIZE, path);
}

bool find_archived_codeplug(const unsigned char *identity, unsigned char *codeplug, std::string &path,
                            const ArchivedCodeplugTest &fits)
{
    return newest_of_identity(identity, codeplug, path, fits);
}

namespace {

constexpr size_t MOST_NUMBER_DIGITS = 4;  // "-1000", the most in one second

bool ends_with(const std::string &text, const char *end)
{
    const size_t n = std::strlen(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

// "a/b.img" gives "a" and "b.img", "b.img" gives "." and "/b.img" gives "/". A path ending in '/'
// has an empty name, which no parser here accepts.
void split_path(const std::string &path, std::string &folder, std::string &name)
{
    const size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// A codeplug's archive name of any serial text: the serial text and its order.
bool parse_codeplug_name(const std::string &name, std::string &serial, ArchiveName &parsed)
{
    const size_t extension = std::strlen(ARCHIVE_EXTENSION);
    if (!ends_with(name, ARCHIVE_EXTENSION)) return false;
    // The stamp ends at the extension, or before "-<n>".
    for (size_t number = 0; number <= MOST_NUMBER_DIGITS + 1; number = number == 0 ? 2 : number + 1) {
        // number is the length of the "-<n>" part: 0, or 2 to 5, since a lone '-' is no number.
        // For "-12" the tail is 4 + 3 + 15 + 1 = 23 characters, and whatever stands before it is
        // tried as the serial text. At most one length can pass, because the name ends either in
        // the stamp's six digits or in '-' and at most four.
        const size_t tail = extension + number + STAMP_LENGTH + 1;
        // Leaves at least one character for the serial text.
        if (name.size() <= tail) continue;
        serial = name.substr(0, name.size() - tail);
        if (parse_archive_name(name, serial, parsed)) return true;
    }
    return false;
}

// An internal EEPROM's archive name of the serial text; false for any other.
bool parse_internal_ee_name(const std::string &name, const std::string &serial, ArchiveName &parsed)
{
    if (!ends_with(name, INTERNAL_EE_ARCHIVE_EXTENSION)) return false;
    // Swapping the extension lets the codeplug parser check the rest: "<serial>-<stamp>-2.int.img"
    // is parsed as "<serial>-<stamp>-2.img".
    const std::string as_codeplug =
        name.substr(0, name.size() - std::strlen(INTERNAL_EE_ARCHIVE_EXTENSION)) + ARCHIVE_EXTENSION;
    if (!parse_archive_name(as_codeplug, serial, parsed)) return false;
    // The real name goes back in, since callers build the path to read from it.
    parsed.name = name;
    return true;
}

// Strict, as std::sort requires: equal stamp and number is not newer. An internal EEPROM with the
// same stamp and number as a codeplug therefore still pairs with it. archived_names sorts by the
// same rule, and the two must stay alike.
bool is_newer(const ArchiveName &a, const ArchiveName &b)
{
    return a.stamp != b.stamp ? a.stamp > b.stamp : a.number > b.number;
}

// The archived internal EEPROMs of a serial text in a folder, newest first.
std::vector<ArchiveName> archived_internal_names(const std::string &folder, const std::string &serial)
{
    std::vector<std::string> names;
    std::vector<ArchiveName> found;
    if (!list_regular_files(folder.c_str(), names)) return found;
    for (const std::string &name : names) {
        ArchiveName parsed;
        if (parse_internal_ee_name(name, serial, parsed)) found.push_back(parsed);
    }
    std::sort(found.begin(), found.end(), is_newer);
    return found;
}

bool same_identity(const unsigned char *internal_ee, const unsigned char *identity)
{
    return std::memcmp(internal_ee + RADIO_IDENTITY_ADDRESS, identity, RADIO_IDENTITY_LENGTH) == 0;
}

}  // namespace

int archive_internal_ee(const unsigned char *internal_ee, std::string &path)
{
    return archive_internal_ee_at(internal_ee, std::time(nullptr), path);
}

int archive_internal_ee_at(const unsigned char *internal_ee, std::time_t when, std::string &path)
{
    const unsigned char *identity = internal_ee + RADIO_IDENTITY_ADDRESS;
    const std::string serial = archive_serial_text(identity);
    for (const ArchiveName &archived : archived_internal_names(CODEPLUG_ARCHIVE_FOLDER, serial)) {
        unsigned char newest[INTERNAL_EE_SIZE];
        const std::string newest_path = archive_path(archived.name);
        // A file that cannot be read or has another identity says nothing about this radio, so the
        // search goes on to older ones.
        if (read_exact_size_file(newest_path.c_str(), newest, INTERNAL_EE_SIZE) != ExactRead::read ||
            !same_identity(newest, identity))
            continue;
        // The newest of this radio differs, so a new file is due even if an older one is equal.
        if (std::memcmp(newest, internal_ee, INTERNAL_EE_SIZE) != 0) break;
        path = newest_path;
        return RESULT_OK;
    }
    return write_new_archive_entry(serial, when, INTERNAL_EE_ARCHIVE_EXTENSION, internal_ee, INTERNAL_EE_SIZE, path);
}

// Judges the name alone; the file need not exist.
bool is_archived_codeplug_name(const std::string &path)
{
    std::string folder, name, serial;
    split_path(path, folder, name);
    ArchiveName parsed;
    return parse_codeplug_name(name, serial, parsed);
}

PairedInternalEe find_paired_internal_ee(const std::string &codeplug_path, const unsigned char *codeplug,
                                         unsigned char *internal_ee, std::string &path)
{
    std::string folder, name, serial;
    split_path(codeplug_path, folder, name);
    ArchiveName entry;
    // Without a parsed name there is neither a serial text nor a time to pair by.
    if (!parse_codeplug_name(name, serial, entry)) return PairedInternalEe::none;
    const unsigned char *identity = codeplug + CODEPLUG_IDENTITY_OFFSET;
    PairedInternalEe outcome = PairedInternalEe::none;
    // Searches the codeplug's own folder, not CODEPLUG_ARCHIVE_FOLDER, so pairs copied elsewhere
    // together are still found.
    for (const ArchiveName &archived : archived_internal_names(folder, serial)) {
        if (is_newer(archived, entry)) continue;  // archived after the codeplug: a later upgrade's
        unsigned char candidate[INTERNAL_EE_SIZE];
        const std::string candidate_path = folder + "/" + archived.name;
        if (read_exact_size_file(candidate_path.c_str(), candidate, INTERNAL_EE_SIZE) != ExactRead::read) continue;
        const bool same = same_identity(candidate, identity);
        // The first file of another radio is the newest and stays in internal_ee as a fallback,
        // while the search goes on for an older one of the right identity, which then replaces it.
        if (!same && outcome == PairedInternalEe::other_radio) continue;  // the newest of another radio is kept
        std::memcpy(internal_ee, candidate, INTERNAL_EE_SIZE);
        path = candidate_path;
        if (same) return PairedInternalEe::found;
        outcome = PairedInternalEe::other_radio;
    }
    // With none, internal_ee and path are as the caller left them; with other_radio they have been
    // overwritten.
    return outcome;
}
