/*
 * Runs mptupg on a pseudo-terminal against a simulated radio in the same process, plays the
 * operator's keys, then compares the radio's memories and the files left behind with what an
 * upgrade should leave. The constructor packs the image, starts the radio and snapshots its
 * memories, and sets ready last, so a test looks at ready before start_program. Attempts begin
 * and, unless they time out, end on the idle screen, so several can follow one another on one
 * radio. The checks at the end take that first snapshot as their reference, together with the
 * packed image's bytes.
 */
#include "tests/e2e/upgrade_bench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/mptupg_screens.h"
#include "upgrade/radio_tables.h"

namespace {

const std::string BIN = MPT_BINARY_DIR;
constexpr int START_TIMEOUT_MS = 20000;
// A whole upgrade with the radio answering at once takes a few seconds; the
// sanitizer build is several times slower.
constexpr int ATTEMPT_TIMEOUT_MS = 240000;
constexpr int KEY_REPEAT_MS = 100;   // a key again while the screen has not taken it
constexpr int SCREEN_CHANGE_MS = 20000;
constexpr int EXIT_TIMEOUT_MS = 5000;
constexpr uint8_t ERASED = 0xFF;
constexpr unsigned VERSION_ADDRESS = 0x233;
constexpr uint8_t NEW_LAYOUT = 0x36;

// Rows count from 1, and each ends in a newline, so a search in the result finds a phrase only
// where it stands within one row.
std::string screen_text(const VtScreen &s)
{
    std::string text;
    for (int row = 1; row <= VtScreen::ROWS; ++row) text += s.row_text(row) + "\n";
    return text;
}

// Strikes key until done holds (the screen waiting for it took it); false
// when it did not within timeout_ms.
bool strike_until(PtyProcess &p, const std::string &key, const std::function<bool(const VtScreen &)> &done,
                  int timeout_ms = SCREEN_CHANGE_MS)
{
    // The condition is tested before the first key, so nothing is struck when the screen already
    // satisfies it. Otherwise a key goes out about every 100 ms, or as soon as the previous wait
    // ends, up to the deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done(p.screen)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        p.send(key);
        p.wait_until(done, KEY_REPEAT_MS);
    }
    return true;
}

// The first key answers the first question (after its tone); the second is
// read at once, without a tone, when the first was yes.
void answer_backup_questions(PtyProcess &p, const std::string &keys)
{
    // The end screens stop the striking too: an answer after which no second question comes would
    // otherwise be repeated until the timeout, and the surplus keys could dismiss the end screen
    // before attempt() reads it.
    strike_until(p, keys.substr(0, 1), [](const VtScreen &s) {
        return second_question_shown(s) || success_screen_shown(s) || not_upgraded_screen_shown(s) ||
               failure_screen_shown(s);
    });
    // Sent once, not repeated. With keys "Y" the second question is left unanswered.
    if (second_question_shown(p.screen) && keys.size() > 1) p.send(keys.substr(1, 1));
}

// "TMP*.$$$" in any letter case.
bool temporary_name(const std::string &name)
{
    std::string upper;
    for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Seven characters are the three of the prefix and the four of the suffix, so the two cannot
    // overlap: "tmp.$$$" is the shortest name that matches.
    return upper.size() >= 7 && upper.compare(0, 3, "TMP") == 0 && upper.compare(upper.size() - 4, 4, ".$$$") == 0;
}

Bytes read_whole(const std::string &path)
{
    // A file that cannot be opened gives empty Bytes, not an error.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

UpgradeBench::UpgradeBench(const RadioProfile &radio_profile, const SimFaults &faults) : profile(radio_profile)
{
    const std::string image = dir.file("mpt_stg4.img");
    const std::string command = BIN + "/mkimage --pattern -o " + image + " >/dev/null";
    // Each early return leaves ready false, and the members not reached yet stay as they were
    // default-made.
    if (dir.path().empty() || std::system(command.c_str()) != 0) return;
    packed = read_whole(image);
    const std::string problem = apply_radio_profile(profile, radio);
    EXPECT_EQ("", problem);
    if (!problem.empty() || radio.open() != 0) return;
    radio.faults = faults;
    radio.start();
    // Taken before any program runs, so it is the untouched radio that the later checks compare
    // with.
    before = memories();
    ready = true;
}

UpgradeBench::~UpgradeBench()
{
    // The program goes first, while the radio at the other end of its line is still running.
    program_.reset();
    radio.stop();
}

bool UpgradeBench::start_program(const std::vector<std::string> &args, const PtyProcess::Environment &environment)
{
    PtyProcess::Environment all = {{"MPTUPG_COM1", radio.slave_path()}};
    all.insert(all.end(), environment.begin(), environment.end());
    program_ = std::make_unique<PtyProcess>(BIN + "/mptupg", args, dir.path(), all);
    return program_->started() && program_->wait_until(idle_screen_shown, START_TIMEOUT_MS);
}

int UpgradeBench::exit_program()
{
    PtyProcess &p = *program_;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(EXIT_TIMEOUT_MS);
    // At least one ESC is sent. A status of -1 means still running, so the key is repeated until
    // the program exits or about 5 seconds have passed.
    for (;;) {
        p.send("\x1b");
        const int status = p.wait_exit(KEY_REPEAT_MS);
        if (status != -1 || std::chrono::steady_clock::now() >= deadline) return status;
    }
}

void UpgradeBench::kill_program()
{
    program_->signal(SIGKILL);
    // Waits for the process to be gone, so that the caller does not go on to the files or a
    // restart while it is still ending.
    program_->wait_exit(EXIT_TIMEOUT_MS);
}

void UpgradeBench::strike_start_key()
{
    EXPECT_TRUE(strike_until(*program_, " ", [](const VtScreen &s) { return !idle_screen_shown(s); }))
        << screen_text(program_->screen);
}

void UpgradeBench::watch(int ms)
{
    // wait_until counts the whole milliseconds left: a wait of 1 would read nothing.
    program_->wait_until([](const VtScreen &) { return false; }, std::max(ms, 2));
    const auto now = std::chrono::steady_clock::now();
    // The warning can stay on the screen over several short calls, so last_key_ spaces the keys:
    // with watch(10) in a loop, a key goes out at most every 100 ms and not every 10.
    if (personalisation_warning_shown(program_->screen) && now - last_key_ >= std::chrono::milliseconds(KEY_REPEAT_MS)) {
        program_->send(" ");
        last_key_ = now;
    }
}

Attempt UpgradeBench::attempt(const Answers &answers)
{
    Attempt a;
    PtyProcess &p = *program_;
    strike_start_key();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATTEMPT_TIMEOUT_MS);
    const auto ended = [](const VtScreen &s) {
        return success_screen_shown(s) || not_upgraded_screen_shown(s) || failure_screen_shown(s);
    };
    // The two flags make each dialogue count once. Without them a question still on the screen
    // after its answer would end the wait at once and be answered again.
    const auto something_to_do = [&](const VtScreen &s) {
        return ended(s) ||
               (!a.asked_about_backup && backup_question_shown(s)) ||
               (!a.warned_personalisation_lost && personalisation_warning_shown(s));
    };
    for (;;) {
        // Worked out anew each round, so the dialogues and the upgrade share one limit of 240
        // seconds.
        const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0 || !p.wait_until(something_to_do, left)) {
            // On a timeout the code stays NO_END, the radio is not power cycled and the program is
            // left on whatever screen it shows.
            a.screen = screen_text(p.screen);
            return a;
        }
        if (ended(p.screen)) break;
        if (!a.asked_about_backup && backup_question_shown(p.screen)) {
            a.asked_about_backup = true;
            answer_backup_questions(p, answers.backup);
            // The wait also ends on an end screen, hence the second test of ended(): the flag is
            // true only when the upgrading screen came back. If the attempt has ended instead, the
            // next round finds that at once and leaves the loop.
            a.upgrading_after_backup = p.wait_until(
                [&](const VtScreen &s) {
                    return ended(s) || (!second_question_shown(s) &&
                                        screen_text(s).find("UPGRADING RADIO") != std::string::npos);
                },
                left) &&
                                       !ended(p.screen);
        } else {
            a.warned_personalisation_lost = true;
            strike_until(p, " ", [](const VtScreen &s) { return !personalisation_warning_shown(s); });
        }
    }
    // Copied before the key below clears the end screen.
    a.screen = screen_text(p.screen);
    a.code = success_screen_shown(p.screen)        ? 0
             : not_upgraded_screen_shown(p.screen) ? 201
                                                   : failure_code(p.screen);
    // The technician switches the radio off and on before the next attempt.
    radio.power_cycle();
    EXPECT_TRUE(strike_until(p, " ", idle_screen_shown)) << screen_text(p.screen);
    return a;
}

std::string UpgradeBench::screen() const { return screen_text(program_->screen); }

std::vector<std::string> UpgradeBench::files() const
{
    // Not recursive: the directory codeplugs/ appears as a name of its own, without its contents.
    // The order is whatever the file system gives.
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    return names;
}

bool UpgradeBench::has_file(const std::string &name) const
{
    return std::filesystem::exists(dir.file(name));
}

RadioMemories expected_after_upgrade(const UpgradeBench &bench, const RadioMemories &actual, bool *convertible)
{
    // The time at which the program wrote the header cannot be known beforehand, so it is taken
    // from the radio under check.
    return expected_after_upgrade(bench.profile, bench.before, bench.packed, header_time(actual), convertible);
}

void expect_upgraded(const UpgradeBench &bench, const RadioMemories &after)
{
    EXPECT_EQ("", memory_difference(expected_after_upgrade(bench, after), after));
    uint32_t start = 0;
    // Also sets start, the offset in FLASH at which the application begins.
    const Bytes application = group_application(bench.profile, bench.packed, &start);
    EXPECT_TRUE(std::equal(application.begin(), application.end(), after.flash.begin() + start))
        << "FLASH does not hold the group's application";
    const SW_VERSION_ROW &latest = sw_version_table[model_group_of(bench.profile.internal.model_type)->latest_row];
    // The length includes the closing NUL, so a longer number with the same beginning fails: "AB"
    // expected against "ABC" held differs at the third byte.
    EXPECT_EQ(0, std::memcmp(&after.flash[latest.flash_address], latest.part_number, std::strlen(latest.part_number) + 1))
        << "FLASH does not hold the latest part number";
    EXPECT_EQ(NEW_LAYOUT, external_byte(after, VERSION_ADDRESS));
    EXPECT_TRUE(irb_checksum_right(after));
    // The end is exclusive: with the serial number at 0x81F5 and state byte 1 at 0x81FF, the bytes
    // 0x81F5 to 0x81FE are checked, ten in all.
    for (unsigned a = RECORD_SERIAL_ADDRESS; a < RECORD_STATE_ADDRESS; ++a)
        EXPECT_EQ(ERASED, external_byte(after, a)) << std::hex << a;
    const std::vector<std::string> left = codeplug_leftovers(bench);
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(left.empty()) << left.front();
    expect_only_original_internal_ee_archived(bench);
}

void expect_only_original_internal_ee_archived(const UpgradeBench &bench)
{
    // What the radio held before the upgrade; one that an upgrade begun
    // elsewhere left with its IRB checksum spoiled is archived with it right.
    constexpr size_t IDENTITY_AT = 0x004, IDENTITY_LENGTH = 22;
    const Bytes &original = bench.before.internal;
    for (const auto &[name, bytes] : archived_internal_ees(bench)) {
        // Archived files of another radio are passed over, told apart by bytes 4 to 25. The size
        // is compared first so that the identity lies within both. An archive with no file of this
        // radio passes.
        if (bytes.size() != original.size() ||
            !std::equal(original.begin() + IDENTITY_AT, original.begin() + IDENTITY_AT + IDENTITY_LENGTH,
                        bytes.begin() + IDENTITY_AT))
            continue;
        RadioMemories archived;
        archived.internal = bytes;
        EXPECT_TRUE(irb_checksum_right(archived)) << "codeplugs/" << name;
        size_t differing = 0;
        for (size_t i = 0; i < bytes.size(); ++i) differing += bytes[i] != original[i] ? 1 : 0;
        // A radio whose checksum was already spoiled may differ in exactly one byte, the corrected
        // checksum; one that began with it right must match in full.
        EXPECT_EQ(irb_checksum_right(bench.before) ? 0u : 1u, differing)
            << "codeplugs/" << name << " is not the radio's original internal EEPROM";
    }
}

std::vector<std::string> codeplug_leftovers(const UpgradeBench &bench)
{
    std::vector<std::string> left;
    for (const std::string &name : bench.files())
        if (name == "orig_ext.img" || name == "new_ext.img" || temporary_name(name))
            left.push_back(name);
    // Leaving out the internal EEPROM files misses nothing, since a name ending in ".int.img"
    // cannot also end in ".$$$".
    for (const auto &[name, bytes] : archived_codeplugs(bench))
        if (temporary_name(name)) left.push_back("codeplugs/" + name);
    return left;
}

Bytes original_codeplug(const UpgradeBench &bench)
{
    constexpr unsigned IDENTITY_ADDRESS = 0x004;  // internal EEPROM; at 0x204 in the codeplug
    constexpr unsigned IDENTITY_LENGTH = 22;
    Bytes codeplug(bench.before.external.begin(), bench.before.external.begin() + CODEPLUG_SIZE);
    // Source and target use the same offset, so bytes 4 to 25 come from the internal EEPROM and
    // the rest from the external one.
    std::copy_n(bench.before.internal.begin() + IDENTITY_ADDRESS, IDENTITY_LENGTH, codeplug.begin() + IDENTITY_ADDRESS);
    return codeplug;
}

namespace {
std::vector<std::pair<std::string, Bytes>> archived_files(const UpgradeBench &bench, bool internal_ees)
{
    const std::string internal_extension = ".int.img";
    std::vector<std::pair<std::string, Bytes>> archived;
    std::error_code error;
    // With the error code given, a missing codeplugs/ yields an empty list instead of an
    // exception.
    for (const auto &entry : std::filesystem::directory_iterator(bench.file("codeplugs"), error)) {
        const std::string name = entry.path().filename().string();
        const bool internal_ee = name.size() > internal_extension.size() &&
                                 name.compare(name.size() - internal_extension.size(), std::string::npos,
                                              internal_extension) == 0;
        if (internal_ee == internal_ees) archived.emplace_back(name, read_whole(entry.path().string()));
    }
    // Directory order is unspecified; sorting by name gives tests a stable order.
    std::sort(archived.begin(), archived.end());
    return archived;
}
}  // namespace

std::vector<std::pair<std::string, Bytes>> archived_codeplugs(const UpgradeBench &bench)
{
    return archived_files(bench, false);
}

std::vector<std::pair<std::string, Bytes>> archived_internal_ees(const UpgradeBench &bench)
{
    return archived_files(bench, true);
}
