// The external codeplug's conversion with its files in the current directory:
//   "orig_ext.img"  the backup: the radio's old codeplug, 8192 bytes (radio
//                   addresses 0x200..0x21FF), with the radio's identity from its
//                   internal EEPROM at file offsets 4..25. Written whole under a
//                   temporary name, forced to disk and renamed, before anything
//                   in the radio's external EEPROM changes; it stays until the
//                   state machine has stored state 5. The same bytes go to the
//                   archive codeplugs/ (upgrade/codeplug_archive.h), which
//                   keeps them for good.
//   "new_ext.img"   the transfer file: the converted codeplug's used area, from
//                   which it is programmed; removed at the end of every attempt,
//                   and at start-up when a run that was killed left it. Only
//                   the backup keeps the customer's codeplug: the transfer file
//                   is made again from it by the next attempt.
#ifndef UPGRADE_CODEPLUG_BACKUP_H
#define UPGRADE_CODEPLUG_BACKUP_H

#include <cstdint>
#include <string>

#include "codeplug/memory_copies.h"
#include "images/fileinfo.h"
#include "upgrade/codeplug_files.h"
#include "upgrade/upgrade_session.h"

class RadioLink;

constexpr const char *DEFAULT_CODEPLUG_ROW = "DEFAULT_EXT_CP";  // image row of the image list
constexpr int64_t CODEPLUG_FILES_SPACE = 16384;  // room for both files
constexpr unsigned CODEPLUG_PROGRAM_RANGE = 3000;  // bytes per programming command

// What the codeplug phase is told about the attempt.
struct CodeplugPhase {
    // The attempt began in state 4: the radio's codeplug may be half written
    // by an earlier attempt.
    bool resumed = false;
    // The technician lets the default replace a codeplug read from such a
    // radio that does not convert (--accept-default-codeplug).
    bool accept_default = false;
};

// Converts the radio's old codeplug and programs the result. What the radio
// holds is read first; the old codeplug comes from this radio's backup (either
// mode's name) when what the radio holds can come from it; without one, from
// its newest original in the archive that fits (written as the backup again);
// without either, from the radio. Before anything in the radio changes it is
// kept as the backup and in the archive; another radio's backup is archived
// before it is replaced. 0; 207 when the old codeplug was unconvertible and
// the default is in the radio; 212 when a resumed attempt had to read the
// radio, what it read does not convert, and the radio's header or this
// directory's records show that its codeplug may be partly written (nothing
// written, unless accept_default); 206, 208, 209 for the files; codes of the
// radio passed up.
int upgrade_external_ee(RadioLink &link, UpgradeSession &session, const CodeplugPhase &phase = {});
// Whether the codeplug phase will find its files' place sound: a new file can
// be made in the current directory (one is made and removed) and it has
// CODEPLUG_FILES_SPACE free. 0, 206 or 208; nothing is left behind.
int check_room_for_codeplug_files();
// Fills def_ext_ee from the image row "DEFAULT_EXT_CP" (at its addresses;
// erased where the row does not reach) and gives the row's length; images (the
// link's) checks the packed file and keeps what its check found. 0; 100 to
// 102 (or 40) when the packed file fails its check; 206 for a missing row, one
// outside 0x200..0x21FF, or a file that cannot be read.
int load_default_codeplug(TABLE_STRUCTURE &images, MemoryCopies &copies, unsigned *size);
// Programs the default codeplug, stamped with this radio's identity; 207 when
// that worked.
int errored_external_codeplug(RadioLink &link, UpgradeSession &session);
// Removes the radio's backup under either mode's name ("orig_ext.img",
// "orig_ext-<serial>.img") when it carries this radio's identity; one that is
// not the original this attempt took is archived first. true when none is
// left.
bool remove_backup_of_this_radio(UpgradeSession &session);
// Removes a transfer file that an earlier run left (a regular file only, never
// what a link names); true when one was removed.
bool remove_leftover_transfer_file(const CodeplugFiles &files = {});
// Removes "new_ext.img" on the way out of a program ended by a signal. Safe in
// a signal handler.
void remove_transfer_file_now();

// What the codeplug step would take as the radio's old codeplug, found as
// upgrade_external_ee finds it but with nothing written or archived: the radio
// is read into room.in_radio, orig_ext_ee holds the codeplug taken.
struct OldCodeplugLook {
    std::string taken_from;            // "" (the radio), the backup's or the archive's file
    std::string this_identity_backup;  // a backup with this radio's identity, whether taken or not
    bool may_be_partly_written = false;  // the radio shows the new codeplug had begun to go in
};
// def_ext_ee must hold the default codeplug. 0, or the read's code.
int look_at_old_codeplug(RadioLink &link, UpgradeSession &session, bool resumed, OldCodeplugLook &look);

#endif
