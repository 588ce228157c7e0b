// One radio's upgrade: everything that belongs to the radio on the cable,
// refilled for every radio and handed to each step of its upgrade, so that
// nothing of one radio is left lying about for the next.
//   copies       the PC's copies of its memories (codeplug/memory_copies.h)
//   radio_data   what the identification found and where its upgrade stands
//   record       what the attempt found and did, for the service log
//   files        where the codeplug's backup and transfer file go
//   other_codeplugs  the other codeplugs the codeplug phase weighs
// The settings of the run (accept_default_codeplug) stay from radio to radio.
#ifndef UPGRADE_UPGRADE_SESSION_H
#define UPGRADE_UPGRADE_SESSION_H

#include <functional>

#include "codeplug/memory_copies.h"
#include "images/fileinfo.h"
#include "upgrade/attempt_observer.h"
#include "upgrade/attempt_record.h"
#include "upgrade/codeplug_files.h"
#include "upgrade/radio_data.h"

// The codeplugs that the codeplug phase weighs besides the copies.
struct OtherCodeplugs {
    unsigned char backup[EXT_EE_SIZE];    // the backup file as found (maybe another radio's)
    unsigned char in_radio[EXT_EE_SIZE];  // what a resumed radio holds
    unsigned char archived[EXT_EE_SIZE];  // an archived original of this radio
    unsigned char original[EXT_EE_SIZE];  // the old codeplug before the conversion in place
};

struct UpgradeSession {
    MemoryCopies copies;
    RADIO_DATA radio_data{};
    AttemptRecord record;
    CodeplugFiles files;
    OtherCodeplugs other_codeplugs{};
    // The first row of sw_version_table that check_sw_version_num found in
    // FLASH; -1 when none.
    int first_found_row = -1;

    // Lets the default codeplug replace one that a resumed state 4 had to
    // read from the radio and that does not convert (--accept-default-codeplug).
    bool accept_default_codeplug = false;

    // Whether this directory's records (kept by the program, above this
    // layer) say that an earlier attempt on the radio with these 22 identity
    // bytes kept its original codeplug and went on to program the new one:
    // evidence that its codeplug may be partly written. None: they tell
    // nothing. Stays from radio to radio.
    std::function<bool(const unsigned char *identity)> codeplug_writing_recorded;

    // Whoever watches the attempt under way (upgrade_radio sets it for the
    // attempt's length); none: an observer that does nothing and declines.
    AttemptObserver *observer = nullptr;
    AttemptObserver &watcher();
    // The record has a new fact: tells the observer.
    void noted();

    // Forgets the last radio: the copies, its data, the record, the transfer
    // image and the other codeplugs (the files keep their names).
    void begin_radio();
};

// A step of the attempt begins: its words go into the record, and the
// observer is told of both.
void begin_step(UpgradeSession &session, UpgradeStep step, int state);

#endif
