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

#endif
