// Looking at a radio without changing it: the bootstrap, the identification,
// the upgrade record and the codeplug are read as the upgrade reads them, and
// both conversions run on the PC's copies only (the internal EEPROM's writes
// go to a recording writer, never to the radio), so that a technician learns
// what the upgrade would do to the radio before anything is written to it.
// What goes to the radio: the loader's download, the loader extension into
// RAM and its start, and reads. Nothing is written to a file either.
#ifndef UPGRADE_RADIO_LOOK_H
#define UPGRADE_RADIO_LOOK_H

#include <cstdint>
#include <string>

#include "upgrade/upgrade_session.h"

class RadioLink;
class AttemptObserver;

// What the upgrade would do with the radio as it is now.
enum class InspectionVerdict {
    unknown,  // the radio could not be read far enough to tell
    start,    // begin the upgrade at its first step
    restart,  // the IRB checksum spoiled over a FLASH without the new application: the whole upgrade again
    resume,   // go on with an interrupted upgrade at resume_step
    finish,   // only the last step (the IRB checksum) is left
    refuse,   // stop with refusal_code before anything in the radio changes
};

// The backup file of the radio's codeplug as the codeplug step would find it.
enum class BackupStanding {
    none,           // no file of the backup's size under either name
    this_radios,    // this radio's, and what the radio holds can come from it: taken
    earlier,        // this radio's identity, but from an earlier upgrade (or another radio of that serial): archived, not used
    another_radios, // another radio's: the upgrade asks twice before giving it up (201 when declined)
};

struct Inspection {
    int result = -1;               // 0: the radio was read whole; else the failing code
    std::string serial, model;     // as the radio holds them; empty: not read
    int model_type = -1;           // -1: not known
    std::string installed;         // part number of the application in FLASH; empty: none found
    std::string new_software;      // the part number the upgrade programs; empty: not known
    int stored_state = -1;         // the upgrade record's state (0: no upgrade under way); -1: not read
    bool irb_spoiled = false;      // the IRB checksum is wrong (an upgrade began)
    std::string internal_fault;    // the first internal EEPROM block that fails its checksum; empty: none
    InspectionVerdict verdict = InspectionVerdict::unknown;
    int resume_step = 0;           // resume, restart, finish: the step of six the upgrade goes on at
    int refusal_code = 0;          // refuse: the code the upgrade would stop with
    // The internal EEPROM's conversion on the PC's copy.
    bool internal_converted = false;  // ran (the upgrade still has it ahead)
    int internal_result = 0;
    unsigned internal_writes = 0, internal_bytes = 0;  // what it would write to the radio
    // The codeplug.
    bool codeplug_read = false;
    uint8_t layout_version = 0;    // of what the radio holds
    bool codeplug_ahead = false;   // the upgrade reaches the codeplug step
    std::string codeplug_source;   // what the step would convert: "the radio", the backup's or the archive's name
    uint8_t source_version = 0;    // layout version of that codeplug
    bool converts = false;         // codeplug_ahead: it converts
    bool rebuilt = false;          // converts from an earlier layout by a rebuild
    std::string failed_block;      // does not convert: the block and its address ("HDR at 0x0200")
    std::string failed_why;        // and why ("layout version 0x35 has no conversion")
    bool default_refused = false;  // does not convert, and the radio may hold part of the new one (212)
    // The files of this directory.
    std::string backup_file;       // the backup's name that was found; empty: none
    BackupStanding backup = BackupStanding::none;
    std::string archive_entry;     // the newest original of this radio in codeplugs/; empty: none
};

// Inspects the radio on the link in the session (begun afresh; its record is
// the attempt's, for the service log). Returns inspection.result.
int inspect_radio(RadioLink &link, UpgradeSession &session, Inspection &inspection, AttemptObserver &observer);


#endif
