/*
 * Fills in the record of one upgrade attempt. begin_attempt_record clears the whole record, so it
 * has to come before the notes; a note then overwrites what it is for, except the part number read
 * from FLASH, where the first fit stays. end_attempt_record measures the length from the start
 * that begin_attempt_record took. Nothing here tells the session's observer: the caller does that
 * after a note.
 */
#include "upgrade/attempt_record.h"

#include <chrono>
#include <ctime>

#include "codeplug/internal_ee_layout.h"
#include "upgrade/radio_tables.h"

namespace {

std::string local_time_text(std::time_t when)
{
    // The "?" stays when the time has no local form.
    char text[32] = "?";
    if (const std::tm *local = std::localtime(&when)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local);
    return text;
}

// ISO 8601's form of the local time's offset: "+01:00".
std::string utc_offset_text(std::time_t when)
{
    char text[8] = "";
    const std::tm *local = std::localtime(&when);
    // %z gives a sign and four digits, so "+0100" becomes "+01", ":" and "00"; a result of any
    // other length leaves the offset empty.
    if (local == nullptr || std::strftime(text, sizeof text, "%z", local) != 5) return "";
    return std::string(text, 3) + ":" + std::string(text + 3, 2);
}
}  // namespace

const char *codeplug_outcome_name(CodeplugOutcome outcome)
{
    switch (outcome) {
    case CodeplugOutcome::converted: return "converted";
    case CodeplugOutcome::rebuilt: return "rebuilt";
    case CodeplugOutcome::replaced: return "default";
    case CodeplugOutcome::not_reached: break;
    }
    return "-";
}

void begin_attempt_record(AttemptRecord &record)
{
    record = AttemptRecord{};
    // The steady clock gives the length, so setting the wall clock during the attempt does not
    // change it.
    record.started = std::chrono::steady_clock::now();
    const std::time_t now = std::time(nullptr);
    record.start_time = local_time_text(now);
    record.utc_offset = utc_offset_text(now);
}

void note_codeplug_outcome(AttemptRecord &record, CodeplugOutcome outcome)
{
    record.codeplug = outcome;
}

void note_codeplug_archive(AttemptRecord &record, const std::string &path)
{
    record.archive = path;
}

void note_codeplug_why(AttemptRecord &record, const std::string &why)
{
    record.codeplug_why = why;
}

void note_programmed_part_number(AttemptRecord &record, const char *part_number)
{
    // Must not be null: the text is copied up to its zero byte.
    record.programmed_part_number = part_number;
}

void note_flash_part_number_read(AttemptRecord &record, const unsigned char *bytes)
{
    // The first fit is kept, and the byte after the text must be zero, so bytes needs
    // PART_NUMBER_LENGTH + 1 readable bytes.
    if (!record.other_part_number.empty() || bytes[PART_NUMBER_LENGTH] != 0) return;
    for (int i = 0; i < PART_NUMBER_LENGTH; ++i)
        if (bytes[i] < 0x20 || bytes[i] > 0x7E) return;
    record.other_part_number.assign(reinterpret_cast<const char *>(bytes), PART_NUMBER_LENGTH);
}

void note_attempt_step(AttemptRecord &record, const char *step)
{
    record.step = step;
}

void note_radio_identity(AttemptRecord &target, const unsigned char *internal_ee)
{
    const char *ee = reinterpret_cast<const char *>(internal_ee);
    // Copied by length, so zero bytes stay in the text instead of ending it.
    target.serial_number.assign(ee + SERIAL_NUMBER_ADDRESS, SERIAL_NUMBER_LENGTH);
    target.model_number.assign(ee + MODEL_NUMBER_ADDRESS, MODEL_NUMBER_LENGTH);
}

void end_attempt_record(AttemptRecord &record, int result)
{
    record.result = result;
    record.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - record.started).count();
}
