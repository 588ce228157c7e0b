// A technician's bench for the end-to-end tests: a simulated radio made from a
// profile (run in this process, so that its memories, frames and faults are at
// hand), a scratch directory holding the packed image file made by mkimage,
// and mptupg on a terminal of 80 x 25 in that directory with COM1 on the
// radio. The operator strikes keys as a technician would: each key again until
// the screen that waits for it has taken it (keys struck while a tone plays are
// thrown away by the program).
#ifndef TESTS_E2E_UPGRADE_BENCH_H
#define TESTS_E2E_UPGRADE_BENCH_H

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "sim/radio_profile.h"
#include "sim/sim_radio.h"
#include "tests/e2e/radio_memories.h"
#include "tests/support/pty_process.h"
#include "tests/support/scratch_dir.h"


// What one attempt ended with.
struct Attempt {
    static constexpr int NO_END = -1;  // no success or failure screen in time
    // 0 for the success screen, 201 for the not-upgraded screen that takes
    // its layout, else the failure screen's code
    int code = NO_END;
    bool warned_personalisation_lost = false;  // the unconvertible-codeplug warning was shown
    bool asked_about_backup = false;           // the other radio's backup dialogue was shown
    bool upgrading_after_backup = false;       // and, given up, the upgrading screen came back
    std::string screen;                        // the screen the attempt ended on, row by row
};

// How the operator answers the backup dialogue: the keys for its two questions.
struct Answers {
    std::string backup = "YY";
};

class UpgradeBench {
public:
    // The radio is opened and started at once; faults apply from its first byte.
    explicit UpgradeBench(const RadioProfile &profile, const SimFaults &faults = {});
    ~UpgradeBench();

    // mptupg started in the directory with args (and environment, beside
    // COM1 on the radio), up to its idle screen; false when it did not get there.
    bool start_program(const std::vector<std::string> &args = {}, const PtyProcess::Environment &environment = {});
    // ESC on the idle screen and the program's exit status (-1: no exit).
    int exit_program();
    // SIGKILL, as when the PC is switched off.
    void kill_program();

    // From the idle screen: a key, the upgrade, the answers to any dialogue, and
    // the success or failure screen, which is then left with a key, back to
    // the idle screen.
    Attempt attempt(const Answers &answers = {});
    // Only the start: a key on the idle screen, then the caller watches.
    void strike_start_key();
    // Reads what the program draws for about ms milliseconds; a warning that
    // the personalisation is lost is answered with a key, as in attempt().
    void watch(int ms);

    // Files of the directory, by name.
    std::vector<std::string> files() const;
    bool has_file(const std::string &name) const;
    std::string file(const std::string &name) const { return dir.file(name); }

    // The program's screen now, row by row.
    std::string screen() const;

    RadioMemories memories() const { return read_memories(radio); }
    PtyProcess &program() { return *program_; }

    RadioProfile profile;
    ScratchDir dir{false};
    SimRadio radio;
    Bytes packed;           // the packed image file's bytes
    RadioMemories before;   // the radio as made from the profile
    bool ready = false;     // the radio runs and the image file is there

private:
    std::unique_ptr<PtyProcess> program_;
    std::chrono::steady_clock::time_point last_key_{};
};

// What the radio should hold after its whole upgrade (the header's date and
// time taken from what the radio holds).
RadioMemories expected_after_upgrade(const UpgradeBench &bench, const RadioMemories &actual,
                                     bool *convertible = nullptr);

// What every finished upgrade leaves, checked: the memories the conversions
// make (expected_after_upgrade), the group's latest application in FLASH, the
// new codeplug layout, the IRB checksum right, the record cleared, and no
// codeplug or temporary file in the directory.
void expect_upgraded(const UpgradeBench &bench, const RadioMemories &after);

// Every internal EEPROM of the radio in the archive is its original: never one
// the upgrade had begun to convert.
void expect_only_original_internal_ee_archived(const UpgradeBench &bench);

// Temporary files "TMP*.$$$" and the two codeplug files found in the
// directory, and temporary files in its archive codeplugs/.
std::vector<std::string> codeplug_leftovers(const UpgradeBench &bench);

// The radio's codeplug before the upgrade as its backup holds it: the
// external EEPROM's 8192 bytes with the identity of the internal EEPROM.
Bytes original_codeplug(const UpgradeBench &bench);
// The files of the archive codeplugs/, by name, and their bytes: all but the
// internal EEPROMs (*.int.img), and those alone.
std::vector<std::pair<std::string, Bytes>> archived_codeplugs(const UpgradeBench &bench);
std::vector<std::pair<std::string, Bytes>> archived_internal_ees(const UpgradeBench &bench);

#endif
