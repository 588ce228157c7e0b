// The archive of original codeplugs: the folder "codeplugs" in the current
// directory, one file per original, named
//   <serial>-<YYYYMMDD-HHMMSS>.img       (local time of archiving)
//   <serial>-<YYYYMMDD-HHMMSS>-<n>.img   (n = 2, 3, ...: another in the same second)
// Each file is a codeplug in the backup's form (8192 bytes, radio addresses
// 0x200..0x21FF, the radio's identity at file offsets 4..25). A file is
// written whole under a temporary name, forced to disk and only then given its
// name, which never replaces another file. The program never removes or
// changes a file of the archive: it is the customers' personalisation, kept
// for good.
//
// The serial number in a name is the identity's ten bytes made safe for a
// file name: letters, digits, '-' and '_' stand as they are, every other byte
// as '_' and its two hexadecimal digits ("AB 12" -> "AB_2012"), so that no
// name can lead out of the folder.
#ifndef UPGRADE_CODEPLUG_ARCHIVE_H
#define UPGRADE_CODEPLUG_ARCHIVE_H

#include <ctime>
#include <functional>
#include <string>

constexpr const char *CODEPLUG_ARCHIVE_FOLDER = "codeplugs";

// The file-name text of ten serial-number bytes.
std::string archive_serial_text(const unsigned char *serial);

// Makes sure the archive holds the codeplug (8192 bytes, identity at 4..25):
// when the newest archived codeplug of the same identity is not the same byte
// for byte, it is written as a new file named for its serial number and now.
// path: the archived file that holds it ("codeplugs/..."). 0; 206 when the
// folder or the file cannot be made; 209 when writing it fails.
int archive_codeplug(const unsigned char *codeplug, std::string &path);
// The same with the time of the name given.
int archive_codeplug_at(const unsigned char *codeplug, std::time_t when, std::string &path);

// Loads into codeplug (8192 bytes) the newest archived codeplug whose 22
// identity bytes are identity and that fits (when given; it is asked newest
// first), and gives its path; false when the archive holds none (codeplug
// unchanged).
using ArchivedCodeplugTest = std::function<bool(const unsigned char *codeplug)>;
bool find_archived_codeplug(const unsigned char *identity, unsigned char *codeplug, std::string &path,
                            const ArchivedCodeplugTest &fits = nullptr);

// The internal EEPROM beside the codeplug: each radio's internal EEPROM as it
// was before the upgrade changed it (512 bytes, radio addresses 0x000..0x1FF,
// the identity at 4..25), archived at the start of the attempt that begins the
// upgrade, before the codeplug (converted in a later step) is archived, and
// named as a codeplug is, with its own extension:
//   <serial>-<YYYYMMDD-HHMMSS>[-<n>].int.img
// The same rules hold: written whole under a temporary name, forced to disk,
// never replacing a file, never removed. The internal EEPROM that belongs to an
// archived codeplug is the newest one of its identity archived in its folder no
// later than it (the name's time and number decide).
constexpr const char *INTERNAL_EE_ARCHIVE_EXTENSION = ".int.img";

// Makes sure the archive holds the internal EEPROM (512 bytes): when the newest
// archived one of the same identity is not the same byte for byte, it is
// written as a new file named for its serial number and now (or when). path:
// the archived file ("codeplugs/..."). 0; 206 when the folder or the file
// cannot be made; 209 when writing it fails.
int archive_internal_ee(const unsigned char *internal_ee, std::string &path);
int archive_internal_ee_at(const unsigned char *internal_ee, std::time_t when, std::string &path);

// Whether the file name of path (any folder) is that of an archived codeplug.
bool is_archived_codeplug_name(const std::string &path);

// The internal EEPROM archived with the codeplug archived at codeplug_path,
// whose bytes are codeplug (8192, identity at 4..25), looked for beside it.
enum class PairedInternalEe {
    found,        // internal_ee (512 bytes) and path hold it
    none,         // no internal EEPROM of the codeplug's serial number archived before it
    other_radio,  // only another radio's (another identity): internal_ee and path hold the newest
};
PairedInternalEe find_paired_internal_ee(const std::string &codeplug_path, const unsigned char *codeplug,
                                         unsigned char *internal_ee, std::string &path);

#endif
