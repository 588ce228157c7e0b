#include "upgrade/attempt_record.h"

#include <chrono>
#include <ctime>

#include "codeplug/internal_ee_layout.h"
#include "codeplug/memory_copies.h"
#include "upgrade/radio_tables.h"

namespace {
AttemptRecord record;
std::chrono::steady_clock::time_point started;
void (*record_watcher)(const AttemptRecord &) = nullptr;

void tell_watcher()
{
    if (record_watcher != nullptr) record_watcher(record);
}

std::string local_time_text(std::time_t when)
{
    char text[32] = "?";
    if (const std::tm *local = std::localtime(&when)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local);
    return text;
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

AttemptRecord &begin_attempt_record()
{
    record = AttemptRecord{};
    started = std::chrono::steady_clock::now();
    record.start_time = local_time_text(std::time(nullptr));
    tell_watcher();
    return record;
}

void note_codeplug_outcome(CodeplugOutcome outcome)
{
    record.codeplug = outcome;
    tell_watcher();
}

void note_codeplug_archive(const std::string &path)
{
    record.archive = path;
    tell_watcher();
}

void note_codeplug_why(const std::string &why)
{
    record.codeplug_why = why;
    tell_watcher();
}

void note_programmed_part_number(const char *part_number)
{
    record.programmed_part_number = part_number;
    tell_watcher();
}

void note_flash_part_number_read(const unsigned char *bytes)
{
    if (!record.other_part_number.empty() || bytes[PART_NUMBER_LENGTH] != 0) return;
    for (int i = 0; i < PART_NUMBER_LENGTH; ++i)
        if (bytes[i] < 0x20 || bytes[i] > 0x7E) return;
    record.other_part_number.assign(reinterpret_cast<const char *>(bytes), PART_NUMBER_LENGTH);
}

void note_attempt_step(const char *step)
{
    record.step = step;
    tell_watcher();
}

void note_radio_identity(AttemptRecord &target)
{
    const char *ee = reinterpret_cast<const char *>(internal_ee);
    target.serial_number.assign(ee + SERIAL_NUMBER_ADDRESS, SERIAL_NUMBER_LENGTH);
    target.model_number.assign(ee + MODEL_NUMBER_ADDRESS, MODEL_NUMBER_LENGTH);
    if (&target == &record) tell_watcher();
}

void end_attempt_record(int result)
{
    record.result = result;
    record.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

void set_attempt_record_watcher(void (*watcher)(const AttemptRecord &)) { record_watcher = watcher; }

const AttemptRecord &last_attempt_record() { return record; }
