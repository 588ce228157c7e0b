// What the codeplug step will need of this directory, looked at before the
// first write to the radio: the directory takes new files and has room for
// them, and every name the step writes or reads is either free or holds what
// the step expects there:
//   codeplugs/            the archive: a folder of this directory (not a link
//                         to one elsewhere), into which files can be written
//   the backup            orig_ext.img (orig_ext-<serial>.img in a station):
//                         a regular file, read through no link
//   the transfer file     new_ext.img (new_ext-<port>.img in a station): a
//                         regular file with no other name, since it is
//                         written in place
// Found here, a fault leaves the radio as it was; found at the codeplug step,
// it would end the attempt after FLASH and the internal EEPROM were rewritten.
#ifndef UPGRADE_CODEPLUG_FILES_CHECK_H
#define UPGRADE_CODEPLUG_FILES_CHECK_H

#include <string>

#include "upgrade/codeplug_files.h"

// 0; 206 when a new file cannot be made here, or a name above holds
// something the step cannot use (last_codeplug_file_fault says which and
// why); 208 when there is not room for the files. Nothing is left behind.
int check_codeplug_step_files(const CodeplugFiles &files);

// The file the last check refused and what is wrong with it, in words that
// follow the name ("a directory, not a file: move it aside");
// both empty when it refused none.
struct CodeplugFileFault {
    std::string name;
    std::string words;
};
const CodeplugFileFault &last_codeplug_file_fault();
// At the start of an attempt: a fault found by an earlier one is not this one's.
void forget_codeplug_file_fault();

#endif
