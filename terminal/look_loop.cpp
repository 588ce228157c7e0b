/*
 * Puts the findings of one inspection into words for the screen, a station's row and the service
 * log. inspect_loop waits for a key on the idle screen, has inspect_and_log run inspect_radio and
 * append the log line, then shows what inspection_lines makes of the same Inspection. The text
 * functions only read that Inspection, so screen and log tell of one look. They share the sentence
 * of inspection_verdict_words, to which refusal_reason adds the cause of a refusal.
 */
#include "terminal/look_loop.h"

#include <cctype>
#include <cstdio>

#include "command/radio_link.h"
#include "core/result_codes.h"
#include "codeplug/layout_version.h"
#include "servicelog/service_log.h"
#include "platform/keyboard.h"
#include "platform/operator_stop.h"
#include "screens/displays.h"
#include "screens/look_screen.h"

namespace {

// What the upgrade would do, in a technician's words, one line of at most 78
// characters ("would resume the interrupted upgrade at step 3 of 6").
std::string inspection_verdict_words(const Inspection &in)
{
    // Returning text copies it into a std::string before the buffer goes; snprintf cuts what would
    // pass 159 characters rather than overrun it.
    char text[160];
    switch (in.verdict) {
    case InspectionVerdict::start:
        return "would start the upgrade";
    case InspectionVerdict::restart:
        std::snprintf(text, sizeof text, "would take it through the whole upgrade again, from step %d of %d",
                      in.resume_step, UPGRADE_STEP_COUNT);
        return text;
    case InspectionVerdict::resume:
        std::snprintf(text, sizeof text, "would resume the interrupted upgrade at step %d of %d", in.resume_step,
                      UPGRADE_STEP_COUNT);
        return text;
    case InspectionVerdict::finish:
        std::snprintf(text, sizeof text, "would finish the upgrade (step %d of %d)", in.resume_step, UPGRADE_STEP_COUNT);
        return text;
    case InspectionVerdict::refuse:
        std::snprintf(text, sizeof text, "would refuse it: %d %s", in.refusal_code, result_words(in.refusal_code));
        return text;
    case InspectionVerdict::unknown:
        break;
    }
    // Reached for unknown, and for a verdict without a case above: the reason given is the
    // inspection's own result, not refusal_code.
    std::snprintf(text, sizeof text, "not inspected: %d %s", in.result, result_words(in.result));
    return text;
}

// Eleven characters, the width of the other heads as well: a head of another length needs this
// changed with it, or the lines below it fall out of column.
constexpr const char *HEAD_GAP = "           ";  // the width of a line's head ("Codeplug   ")

// At least two digits, so a layout version of 5 reads "0x05".
std::string hex_byte(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

std::string or_none(const std::string &text, const char *none) { return text.empty() ? none : text; }

// A negative stored_state means that the record was not read, 0 that no upgrade is under way. Only
// for 0 is the IRB checksum told.
std::string record_line(const Inspection &in)
{
    if (in.stored_state < 0) return "Record     not read";
    if (in.stored_state == 0)
        return std::string("Record     no upgrade under way; IRB checksum ") +
               (in.irb_spoiled ? "spoiled (an upgrade began)" : "right");
    char text[96];
    std::snprintf(text, sizeof text, "Record     interrupted upgrade, state %d (%s)", in.stored_state,
                  upgrade_state_words(in.stored_state));
    return text;
}

// The order of the tests decides the line. A damaged block is named before anything else, and the
// number of writes is told only after a conversion that gave RESULT_OK.
std::string internal_line(const Inspection &in)
{
    if (!in.internal_fault.empty()) return "Internal   damaged: block " + in.internal_fault + " fails its checksum";
    if (in.stored_state < 0) return "Internal   not read";
    // Without a conversion there are two explanations: a refusal other than
    // RESULT_ALREADY_UPGRADED stops the upgrade before this step, while in the remaining cases the
    // block has the new layout already.
    if (!in.internal_converted)
        return in.verdict == InspectionVerdict::refuse && in.refusal_code != RESULT_ALREADY_UPGRADED
                   ? "Internal   sound; the upgrade stops before it converts it"
                   : "Internal   sound, in the new layout already";
    if (in.internal_result != RESULT_OK)
        return "Internal   does not convert: " + std::to_string(in.internal_result) + " " +
               result_words(in.internal_result);
    if (in.internal_writes == 0) return "Internal   sound, already in the new layout: nothing to write";
    char text[96];
    std::snprintf(text, sizeof text, "Internal   sound, converts: %u writes, %u bytes (none sent)", in.internal_writes,
                  in.internal_bytes);
    return text;
}

// Adds one to five lines, the first with the head and the others indented under it. Each return
// ends the list where the later fields have nothing to tell, such as failed_block after a
// conversion that works.
void codeplug_lines(const Inspection &in, std::vector<std::string> &lines)
{
    if (!in.codeplug_read) {
        lines.push_back("Codeplug   not read");
        return;
    }
    std::string layout = "Codeplug   layout " + hex_byte(in.layout_version) + " in the radio";
    if (in.layout_version == NEW_LAYOUT_VERSION) layout += " (the new layout)";
    lines.push_back(layout);
    if (!in.codeplug_ahead) {
        lines.push_back(std::string(HEAD_GAP) + "the upgrade does not reach the codeplug step");
        return;
    }
    // Told only when the upgrade converts something other than the radio's own codeplug, since its
    // layout may then differ from the one on the line above.
    if (in.codeplug_source != "the radio")
        lines.push_back(std::string(HEAD_GAP) + "the upgrade converts " + in.codeplug_source + " (layout " +
                        hex_byte(in.source_version) + ")");
    if (in.converts) {
        lines.push_back(std::string(HEAD_GAP) +
                        (in.rebuilt ? "converts: rebuilt from an earlier layout" : "converts in place"));
        return;
    }
    // A conversion that fails gets its block, the reason and the consequence, where
    // default_refused chooses between the default codeplug going in and staying out.
    lines.push_back(std::string(HEAD_GAP) + "does not convert: block " + in.failed_block);
    lines.push_back(std::string(HEAD_GAP) + "  " + in.failed_why);
    lines.push_back(std::string(HEAD_GAP) +
                    (in.default_refused ? "it may be partly the new codeplug: the default would not go in"
                                        : "the default codeplug would go in: re-personalise the radio"));
}

std::string backup_line(const Inspection &in)
{
    switch (in.backup) {
    case BackupStanding::none: return "Backup     none in this directory";
    case BackupStanding::this_radios: return "Backup     " + in.backup_file + ": this radio's; the upgrade takes it";
    case BackupStanding::earlier:
        return "Backup     " + in.backup_file + ": this serial's, not what the radio holds: archived, not used";
    case BackupStanding::another_radios:
        return "Backup     " + in.backup_file + ": another radio's; the upgrade asks before giving it up";
    }
    // A value without a case gives an empty text, which inspection_lines still adds as a blank
    // line.
    return "";
}

}  // namespace

// Empty for a verdict other than refuse and for a code without a phrase here. Callers test for
// that, so a refusal without a phrase still shows its number and words from
// inspection_verdict_words.
std::string refusal_reason(const Inspection &in)
{
    if (in.verdict != InspectionVerdict::refuse) return "";
    switch (in.refusal_code) {
    case RESULT_INVALID_APPLICATION: return "FLASH holds no application that this upgrade starts from";
    // One code stands for two causes, told apart by internal_fault: empty means no room, otherwise
    // it names the damaged block.
    case RESULT_INTERNAL_EE_CHECKSUM:
        return in.internal_fault.empty() ? "the internal EEPROM has no room for the new block"
                                         : "block " + in.internal_fault + " of the internal EEPROM is damaged";
    case RESULT_ALREADY_UPGRADED: return "FLASH holds the new software and the radio is whole";
    case RESULT_UNKNOWN_MODEL: return "its model number is not in the model table";
    case RESULT_INCONSISTENT_STATE: return "its upgrade record holds a state that is none of 1 to 4";
    case RESULT_CODEPLUG_BACKUP_MISSING: return "bring back its orig_ext.img or codeplugs/ from the PC that began it";
    default: return "";
    }
}

// The codeplug takes a varying number of lines, so nothing may count on the position of a line
// after it.
std::vector<std::string> inspection_lines(const Inspection &in)
{
    std::vector<std::string> lines;
    // Type 0 is shown like other types; a negative model_type leaves the bracket out.
    lines.push_back("Radio      serial " + or_none(in.serial, "not read") + "   model " + or_none(in.model, "-") +
                    (in.model_type >= 0 ? " (type " + std::to_string(in.model_type) + ")" : ""));
    lines.push_back("Software   installed " + or_none(in.installed, "none found") + "   new " +
                    or_none(in.new_software, "-"));
    lines.push_back(record_line(in));
    lines.push_back(internal_line(in));
    codeplug_lines(in, lines);
    lines.push_back(backup_line(in));
    lines.push_back("Archive    " + or_none(in.archive_entry, "no original of this radio in codeplugs/"));
    lines.push_back("");
    lines.push_back("Upgrade    " + inspection_verdict_words(in));
    const std::string why = refusal_reason(in);
    if (!why.empty()) lines.push_back(std::string(HEAD_GAP) + why);
    return lines;
}

// The codeplug is mentioned only when it was read and the upgrade would reach it. A resume at step
// 4 of 6 whose codeplug fails to convert reads "would resume the interrupted upgrade at step 4 of
// 6; codeplug lost: default goes in". With default_refused that ending is left off, because the
// default would not go in.
std::string station_inspection_words(const Inspection &in)
{
    std::string words = inspection_verdict_words(in);
    if (in.verdict == InspectionVerdict::unknown || !in.codeplug_read || !in.codeplug_ahead) return words;
    if (in.converts) return words + "; codeplug converts";
    return words + (in.default_refused ? "" : "; codeplug lost: default goes in");
}

// The log line is appended whatever inspect_radio returned, and trouble with the log shows only in
// note, never in the result.
int inspect_and_log(RadioLink &link, UpgradeSession &session, Inspection &inspection, std::string &note,
                    AttemptObserver &observer)
{
    const int result = inspect_radio(link, session, inspection, observer);
    std::string verdict = station_inspection_words(inspection);
    if (const std::string why = refusal_reason(inspection); !why.empty()) verdict += ": " + why;
    bool written = false;
    // Cleared first, so that a caller's old note does not stay when the append succeeds.
    note.clear();
    if (const int error = append_inspection_to_service_log(session.record, link, verdict, &written))
        note = service_log_note(SERVICE_LOG_FILE, error, written);
    return result;
}

void inspect_loop(RadioLink &link, UpgradeSession &session, AttemptObserver &observer)
{
    for (;;) {
        const int key = std::toupper(display_idle_screen());
        // Tested after the idle screen, so a stop requested while it waited starts no inspection.
        if (key == KEY_ESC || operator_stop_requested()) return;
        display_inspecting_radio();
        // A new Inspection for each pass keeps the last radio's findings out of this one's lines.
        Inspection inspection;
        std::string note;
        inspect_and_log(link, session, inspection, note, observer);
        // A stop during the inspection skips the findings, whose screen would wait for a key; the
        // log line has been appended by then.
        if (operator_stop_requested()) return;
        std::vector<std::string> lines = inspection_lines(inspection);
        if (!note.empty()) lines.push_back(note);
        display_inspection(lines);
    }
}
