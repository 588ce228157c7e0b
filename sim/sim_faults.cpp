/*
 * Sets simulated faults from text and prints their names and help, all driven by one table.
 * sim_set_fault splits NAME=VALUE, finds the row of that name and writes the value through the
 * row's member pointer. The names and the help text are built from the same rows, so a new row
 * shows up in both without further code. Both texts are made once, at the first call, and kept for
 * the rest of the run.
 */
#include "sim/sim_faults.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/sim_radio.h"

namespace {

// One row per fault. To add one: its field in SimFaults, a row here with the
// value it takes and what it does (radiosim --help prints these), and the
// radio's side in sim_radio_wire.cpp or sim_service.cpp.
struct FaultField {
    const char *name;
    // A row sets just one of these three member pointers, and that choice gives the fault's type.
    // sim_set_fault tests flag, then small, and otherwise uses number unchecked, so a row with all
    // three null must not be added.
    long SimFaults::*number;
    int SimFaults::*small;
    bool SimFaults::*flag;
    const char *value;    // what VALUE is, with its unit
    const char *meaning;  // what the radio does, and when
};

const FaultField FAULT_FIELDS[] = {
    {"no_lock", nullptr, nullptr, &SimFaults::no_lock, "1",
     "the controller does not lock at 4114 bits/s: no 0xA2; it takes the rest at 3600 bits/s"},
    {"wrong_echo_at", &SimFaults::wrong_echo_at, nullptr, nullptr, "N",
     "bootstrap: the echo of image byte N comes back altered"},
    {"missing_echo_at", &SimFaults::missing_echo_at, nullptr, nullptr, "N",
     "bootstrap: image byte N is not echoed"},
    {"no_p", nullptr, nullptr, &SimFaults::no_p, "1", "the loader never answers 'P' after the download"},
    {"late_p_ms", nullptr, &SimFaults::late_p_ms, nullptr, "MS", "the loader's 'P' comes MS milliseconds late"},
    {"power_cut_after_bytes", &SimFaults::power_cut_after_bytes, nullptr, nullptr, "BYTES",
     "the power goes once, as the byte after the first BYTES from the PC arrives (every byte "
     "since radiosim started counts, the bootstrap's too)"},
    {"power_cut_at_frame", &SimFaults::power_cut_at_frame, nullptr, nullptr, "K",
     "the power goes half-way through frame K"},
    {"refuse_write_at", &SimFaults::refuse_write_at, nullptr, nullptr, "ADDRESS",
     "a write that covers ADDRESS fails (reply byte 1 = 0x85), every time"},
    {"refuse_write_memory", nullptr, &SimFaults::refuse_write_memory, nullptr, "CODE",
     "with refuse_write_at: only writes to memory CODE (0 EEPROM, 4 FLASH, 8 RAM)"},
    {"drop_write_at", &SimFaults::drop_write_at, nullptr, nullptr, "ADDRESS",
     "a write that covers ADDRESS is answered as done but nothing of it is stored"},
    {"drop_write_memory", nullptr, &SimFaults::drop_write_memory, nullptr, "CODE",
     "with drop_write_at: only writes to memory CODE (0 EEPROM, 4 FLASH, 8 RAM)"},
    {"bad_checksum_at_frame", &SimFaults::bad_checksum_at_frame, nullptr, nullptr, "K",
     "the reply to frame K carries a wrong checksum"},
    {"no_ack_at_frame", &SimFaults::no_ack_at_frame, nullptr, nullptr, "K",
     "frame K gets neither acknowledgement nor reply"},
    {"truncated_reply_at_frame", &SimFaults::truncated_reply_at_frame, nullptr, nullptr, "K",
     "the reply to frame K stops half-way"},
    {"duplicate_reply_at_frame", &SimFaults::duplicate_reply_at_frame, nullptr, nullptr, "K",
     "the acknowledgement and the reply to frame K go out twice, one pair right after the other"},
    {"reply_delay_ms", nullptr, &SimFaults::reply_delay_ms, nullptr, "MS",
     "every reply comes MS milliseconds after its acknowledgement"},
};

// Also keeps the value well inside an int, so the narrowing cast in sim_set_fault loses nothing.
constexpr long LARGEST_SMALL_VALUE = 1000000;  // ms, or a memory code

}  // namespace

bool sim_set_fault(SimFaults &faults, const std::string &assignment)
{
    const size_t equals = assignment.find('=');
    // An empty value has to be caught here: strtol would return 0 for it with end at the
    // terminator, and it would pass as a valid 0.
    if (equals == std::string::npos || equals + 1 == assignment.size()) return false;
    const std::string name = assignment.substr(0, equals);
    const char *text = assignment.c_str() + equals + 1;
    char *end = nullptr;
    errno = 0;
    // Base 0 lets the prefix choose the base: 0x85 is 133, and a leading 0 means octal, so 010 is
    // 8.
    const long value = std::strtol(text, &end, 0);
    // errno was cleared above because strtol sets it on overflow but does not reset it. The test
    // of end refuses trailing text such as "12ms".
    if (errno != 0 || *end != '\0') return false;

    for (const FaultField &field : FAULT_FIELDS) {
        if (name != field.name) continue;
        if (field.flag) {
            // Each range is checked before its assignment, so a refused value leaves faults as it
            // was.
            if (value != 0 && value != 1) return false;
            faults.*field.flag = value == 1;
        } else if (field.small) {
            if (value < -1 || value > LARGEST_SMALL_VALUE) return false;
            faults.*field.small = static_cast<int>(value);
        } else {
            faults.*field.number = value;
        }
        return true;
    }
    return false;
}

const char *sim_fault_names()
{
    // The string is static because the caller gets a pointer into it.
    static const std::string names = [] {
        std::string all;
        for (const FaultField &field : FAULT_FIELDS) all += (all.empty() ? "" : " ") + std::string(field.name);
        return all;
    }();
    return names.c_str();
}

const char *sim_fault_help()
{
    constexpr size_t COLUMN = 27;  // where the meanings start, as in radiosim's other options
    constexpr size_t WIDTH = 88;  // as wide as the lines of radiosim's other options
    static const std::string help = [] {
        std::string text;
        for (const FaultField &field : FAULT_FIELDS) {
            std::string line = "  " + std::string(field.name) + "=" + (field.value ? field.value : "?");
            // The 1 keeps at least one blank before the meaning. "  power_cut_after_bytes=BYTES"
            // has 29 characters, so it takes a line of its own and the meaning starts on the next;
            // "  no_lock=1" has 11 and shares its line.
            if (line.size() + 1 > COLUMN) {
                text += line + "\n";
                line.clear();
            }
            line.resize(COLUMN, ' ');
            // The meaning in words, broken at blanks to the width.
            const std::string meaning = field.meaning ? field.meaning : "(not explained)";
            size_t at = 0;
            while (at < meaning.size()) {
                size_t end = meaning.size();
                if (COLUMN + end - at > WIDTH) {
                    // 88 - 27 leaves 61 characters for the meaning, so this looks for the last
                    // blank that keeps the piece within them.
                    end = meaning.rfind(' ', at + WIDTH - COLUMN);
                    // No blank fits when a single word is wider than the room; the line then runs
                    // over up to the next blank, or to the end of the text, so that the loop still
                    // moves on.
                    if (end == std::string::npos || end <= at) end = meaning.find(' ', at);
                    if (end == std::string::npos) end = meaning.size();
                }
                text += line + meaning.substr(at, end - at) + "\n";
                line.assign(COLUMN, ' ');
                // Steps over the blank the line was broken at, so the next line does not start
                // with it.
                at = end < meaning.size() ? end + 1 : end;
            }
        }
        return text;
    }();
    return help.c_str();
}
