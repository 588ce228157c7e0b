// What one upgrade attempt found and did, for the service log: filled by
// upgrade_radio as the attempt goes, complete when it returns. The record is
// the radio's session's (upgrade/upgrade_session.h), whose observer is told
// of every note.
#ifndef UPGRADE_ATTEMPT_RECORD_H
#define UPGRADE_ATTEMPT_RECORD_H

#include <chrono>
#include <string>

// What became of the external codeplug in this attempt.
enum class CodeplugOutcome {
    not_reached,  // the attempt did not convert it (ended before, or it was done before)
    converted,    // converted in place (layout 0x32 or later)
    rebuilt,      // rebuilt from an earlier layout
    replaced,     // unconvertible: replaced by the default codeplug
};
const char *codeplug_outcome_name(CodeplugOutcome outcome);  // "-", "converted", "rebuilt", "default"

struct AttemptRecord {
    std::string start_time;         // local time "YYYY-MM-DD HH:MM:SS"
    std::string utc_offset;         // of start_time, "+HH:MM" east of UTC ("-05:00" west)
    double seconds = 0;             // the attempt's length
    std::string serial_number;      // the radio's bytes as they are; empty: not read
    std::string model_number;
    int model_type = -1;            // -1: not identified
    std::string flash_part_number;  // the application found in FLASH; empty: none found
    int state_at_start = -1;        // the stored upgrade state; -1: not read
    int state_reached = -1;         // the last state the attempt set; -1: not read
    int result = 0;
    CodeplugOutcome codeplug = CodeplugOutcome::not_reached;
    std::string archive;        // the archived original of the radio's codeplug ("codeplugs/..."); empty: none
    std::string codeplug_why;   // an unconvertible codeplug: the block that failed, where and why
    std::string step;               // what the attempt was doing last ("programming FLASH"); empty: nothing yet
    std::string programmed_part_number;  // the application this attempt programmed into FLASH; empty: none
    // Text with the form of a part number (14 printable characters and a zero
    // byte) read where one was looked for but matching none looked for: what
    // a radio refused with 204 holds. Empty: none seen.
    std::string other_part_number;
    std::chrono::steady_clock::time_point started{};  // for seconds
};

// A fresh record with the start time taken now.
void begin_attempt_record(AttemptRecord &record);
// The serial and model numbers from internal_ee, the radio's internal EEPROM.
void note_radio_identity(AttemptRecord &record, const unsigned char *internal_ee);
// What the codeplug phase of this attempt put into the radio.
void note_codeplug_outcome(AttemptRecord &record, CodeplugOutcome outcome);
// The archived file that holds the radio's original codeplug, and why the
// codeplug did not convert.
void note_codeplug_archive(AttemptRecord &record, const std::string &path);
void note_codeplug_why(AttemptRecord &record, const std::string &why);
// The application this attempt has programmed into FLASH (its part number).
void note_programmed_part_number(AttemptRecord &record, const char *part_number);
// The 15 bytes read from FLASH where a part number was looked for, which
// matched none: kept when they have a part number's form (the first such).
void note_flash_part_number_read(AttemptRecord &record, const unsigned char *bytes);
// The step the attempt begins now, in words that follow "while".
void note_attempt_step(AttemptRecord &record, const char *step);
// Sets the result and the length of the attempt.
void end_attempt_record(AttemptRecord &record, int result);

#endif
