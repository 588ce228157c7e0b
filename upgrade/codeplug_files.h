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
};

#endif
