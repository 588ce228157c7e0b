// The names of the codeplug phase's files in the current directory (what
// each holds and when it goes: upgrade/codeplug_backup.h).
#ifndef UPGRADE_CODEPLUG_FILES_H
#define UPGRADE_CODEPLUG_FILES_H

#include <string>

constexpr const char *BACKUP_CODEPLUG_FILE = "orig_ext.img";
constexpr const char *TRANSFER_FILE = "new_ext.img";

// Where one radio's upgrade keeps its backup and its transfer file.
struct CodeplugFiles {
    std::string backup = BACKUP_CODEPLUG_FILE;
    std::string transfer = TRANSFER_FILE;
    // The name the other way of working (one radio, or a station) gives the
    // same radio's backup: a radio begun one way and finished the other finds
    // its backup there and retires it. Empty before the serial number is known.
    std::string other_backup;
    // In a station: the file held locked while this radio's attempt runs, so
    // that no other port upgrades a radio of the same serial number meanwhile.
    // Empty: none (one radio at a time holds the whole directory).
    std::string radio_claim;
};

#endif
