// Whole upgrades through mptupg on its terminal, one simulated radio each: the
// radio's memories at the end against what the conversions make of the same
// radio, the files left in the directory, and the screens the technician sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "sim/codeplug_builder.h"
#include "tests/e2e/resume_check.h"
#include "tests/e2e/upgrade_bench.h"
#include "tests/e2e/upgrade_frames.h"
#include "tests/support/mptupg_screens.h"
#include "tests/support/program_runner.h"
#include "upgrade/radio_tables.h"  // model numbers

namespace {

constexpr unsigned SERIAL_ADDRESS = 0x004;   // internal EEPROM
constexpr unsigned SERIAL_LENGTH = 10;
constexpr unsigned MODEL_ADDRESS = 0x00E;    // internal EEPROM, 12 characters
constexpr int EEPROM = 0;                    // memory code of the radio's EEPROMs
constexpr unsigned IDENTITY_ADDRESS = 0x004; // internal EEPROM: serial and model number
constexpr unsigned IDENTITY_LENGTH = 22;

// The archive holds exactly the radio's original codeplug (and nothing
// else), under its serial number and the time it was archived.
void expect_original_archived(const UpgradeBench &bench)
{
    const auto archived = archived_codeplugs(bench);
    ASSERT_EQ(1u, archived.size()) << "codeplugs/ holds " << archived.size() << " files";
    const std::string serial(bench.before.internal.begin() + SERIAL_ADDRESS,
                             bench.before.internal.begin() + SERIAL_ADDRESS + SERIAL_LENGTH);
    EXPECT_EQ(0u, archived[0].first.rfind(serial + "-", 0)) << archived[0].first;
    EXPECT_EQ(serial.size() + std::string("-YYYYMMDD-HHMMSS.img").size(), archived[0].first.size())
        << archived[0].first;
    EXPECT_TRUE(archived[0].second == original_codeplug(bench)) << "the archived codeplug is not the original";
    // Beside it the radio's internal EEPROM as it was, archived first.
    const auto internal = archived_internal_ees(bench);
    ASSERT_EQ(1u, internal.size()) << "codeplugs/ holds " << internal.size() << " internal EEPROMs";
    EXPECT_EQ(serial.size() + std::string("-YYYYMMDD-HHMMSS.int.img").size(), internal[0].first.size())
        << internal[0].first;
    EXPECT_LE(internal[0].first.substr(0, archived[0].first.size() - 4), archived[0].first.substr(0, archived[0].first.size() - 4));
    EXPECT_TRUE(internal[0].second == bench.before.internal) << "the archived internal EEPROM is not the original";
}

void write_file(const std::string &path, const Bytes &bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct Family {
    const char *name;
    uint8_t version;
    unsigned entries;
    int model_type;
    SimM8 m_8;
};

void PrintTo(const Family &f, std::ostream *os) { *os << f.name; }

class WholeUpgrade : public ::testing::TestWithParam<Family> {};

// One radio of each codeplug family: the earliest layout rebuilt, a 0x33 one
// extended, a 0x36 one re-tested; with models whose internal conversions
// differ (M_8 added, M_8 reset, the list bytes of types 11 and 12).
TEST_P(WholeUpgrade, EndsWithTheConvertedMemoriesAndTheSuccessScreen)
{
    const Family &f = GetParam();
    RadioProfile profile;
    profile.internal.model_type = f.model_type;
    profile.internal.m_8 = f.m_8;
    profile.codeplug.version = f.version;
    profile.codeplug.entries = f.entries;
    UpgradeBench bench(profile);
    ASSERT_TRUE(bench.ready);
    ASSERT_TRUE(bench.start_program());
    const Attempt a = bench.attempt();
    ASSERT_EQ(0, a.code) << a.screen;
    EXPECT_FALSE(a.warned_personalisation_lost);
    EXPECT_FALSE(a.asked_about_backup);
    expect_upgraded(bench, bench.memories());
    expect_original_archived(bench);
    EXPECT_EQ(0, bench.exit_program());
    EXPECT_TRUE(bench.radio.speed_errors().empty()) << bench.radio.speed_errors().front();
}

INSTANTIATE_TEST_SUITE_P(Families, WholeUpgrade,
                         ::testing::Values(Family{"rebuilt_0x30", 0x30, 2, 11, SimM8::Absent},
                                           Family{"extended_0x33", 0x33, 2, 8, SimM8::Absent},
                                           Family{"retested_0x36", 0x36, 3, 9, SimM8::Dirty}),
                         [](const auto &case_info) { return std::string(case_info.param.name); });

// The radio's own codeplug cannot be converted: the technician is told that
// the personalisation is lost, and the radio is upgraded with the default
// codeplug stamped with its identity.
TEST(WholeUpgrade, UnconvertibleCodeplugWarnsThenProgramsTheDefault)
{
    RadioProfile profile = demo_radio_profile();
    profile.codeplug.version = 0x35;
    UpgradeBench bench(profile);
    ASSERT_TRUE(bench.ready);
    ASSERT_TRUE(bench.start_program());
    const Attempt a = bench.attempt();
    ASSERT_EQ(0, a.code) << a.screen;
    EXPECT_TRUE(a.warned_personalisation_lost);
    const RadioMemories after = bench.memories();
    bool convertible = true;
    expected_after_upgrade(bench, after, &convertible);
    EXPECT_FALSE(convertible) << "the radio's codeplug was meant to be unconvertible";
    expect_upgraded(bench, after);  // with the stamped default codeplug
    // The personalisation the radio had is not lost: it is in the archive.
    expect_original_archived(bench);
    EXPECT_EQ(0, bench.exit_program());
    // The service log tells why and where the original is.
    std::ifstream log(bench.file("mptupg.log"));
    std::string header, line;
    std::getline(log, header);
    std::getline(log, line);
    EXPECT_NE(std::string::npos, line.find("version 0x35")) << line;
    EXPECT_NE(std::string::npos, line.find("codeplugs/" + archived_codeplugs(bench).at(0).first)) << line;

    // The technician previews the archived original alone: its internal
    // EEPROM is found beside it, and the summary says where the original is.
    const std::string entry = "codeplugs/" + archived_codeplugs(bench).at(0).first;
    const ProgramRun preview = run_program(MPT_BINARY_DIR "/mptconv", {"external", entry}, bench.file("."), {});
    EXPECT_EQ(1, preview.status) << preview.err;
    EXPECT_EQ(0u, preview.out.rfind("INTERNAL codeplugs/" + archived_internal_ees(bench).at(0).first + " - ", 0))
        << preview.out;
    EXPECT_NE(std::string::npos, preview.out.find("its original stays archived at " + entry + "\n")) << preview.out;
    EXPECT_EQ(std::string::npos, preview.out.find("is lost")) << preview.out;
}

// The warning says the radio was upgraded: while it waits for its key (a
// technician who walked away), the radio is already finished (record cleared,
// IRB checksum right) and the attempt's line is in the service log.
TEST(WholeUpgrade, TheUnconvertibleCodeplugsWarningComesAfterTheRadioIsFinished)
{
    RadioProfile profile = demo_radio_profile();
    profile.codeplug.version = 0x35;
    UpgradeBench bench(profile);
    ASSERT_TRUE(bench.ready);
    ASSERT_TRUE(bench.start_program());
    bench.strike_start_key();
    ASSERT_TRUE(bench.program().wait_until(personalisation_warning_shown, 60000)) << bench.screen();
    const RadioMemories at_warning = bench.memories();
    EXPECT_TRUE(irb_checksum_right(at_warning));
    EXPECT_EQ(0, record_state(at_warning));
    for (unsigned i = 0; i < SERIAL_LENGTH; ++i) EXPECT_EQ(0xFF, external_byte(at_warning, RECORD_SERIAL_ADDRESS + i));
    std::ifstream log(bench.file("mptupg.log"));
    std::string header, line;
    std::getline(log, header);
    std::getline(log, line);
    EXPECT_NE(std::string::npos, line.find("\t207\t")) << line;
    EXPECT_NE(std::string::npos, line.find("\tfinished")) << line;
    // Then the key (struck again until the warning takes it), and the success screen.
    for (int i = 0; i < 100 && !success_screen_shown(bench.program().screen); ++i) bench.watch(100);
    EXPECT_TRUE(success_screen_shown(bench.program().screen)) << bench.screen();
    expect_upgraded(bench, bench.memories());
}

// A backup with this radio's identity, found when the radio's upgrade has not
// reached the codeplug (state 4, where the backup is written): left by an
// earlier upgrade of the radio, it is older than what the radio holds now.
// It is archived and the radio's own codeplug is converted.
TEST(WholeUpgrade, AStaleBackupOfThisRadioIsArchivedAndNotUsed)
{
    UpgradeBench bench(demo_radio_profile());
    ASSERT_TRUE(bench.ready);
    CodeplugProfile older;
    older.version = 0x33;
    older.entries = 1;
    older.seed = 9;
    older.identity = std::string(bench.before.internal.begin() + IDENTITY_ADDRESS,
                                 bench.before.internal.begin() + IDENTITY_ADDRESS + IDENTITY_LENGTH);
    const BuiltCodeplug stale = build_codeplug(older);
    ASSERT_FALSE(stale.bytes == original_codeplug(bench));
    write_file(bench.file("orig_ext.img"), stale.bytes);

    ASSERT_TRUE(bench.start_program());
    const Attempt a = bench.attempt();
    ASSERT_EQ(0, a.code) << a.screen;
    EXPECT_FALSE(a.asked_about_backup);
    expect_upgraded(bench, bench.memories());  // from the radio's own codeplug
    const auto archived = archived_codeplugs(bench);
    ASSERT_EQ(2u, archived.size());
    const bool stale_kept = archived[0].second == stale.bytes || archived[1].second == stale.bytes;
    const bool original_kept =
        archived[0].second == original_codeplug(bench) || archived[1].second == original_codeplug(bench);
    EXPECT_TRUE(stale_kept) << "the stale backup is lost";
    EXPECT_TRUE(original_kept) << "the radio's original is not archived";
    EXPECT_EQ(0, bench.exit_program());
}

// mptupg.log cannot be written (a directory took its name): the technician
// reads so on the result screen's free row, success and failure alike.
TEST(WholeUpgrade, AServiceLogThatCannotBeWrittenIsSaidOnTheResultScreen)
{
    UpgradeBench bench(demo_radio_profile());
    ASSERT_TRUE(bench.ready);
    std::filesystem::create_directory(bench.file("mptupg.log"));
    ASSERT_TRUE(bench.start_program());
    const std::string note = "The service log mptupg.log was not written: ";
    const Attempt upgraded = bench.attempt();
    ASSERT_EQ(0, upgraded.code) << upgraded.screen;
    EXPECT_NE(std::string::npos, upgraded.screen.find(note)) << upgraded.screen;
    const Attempt refused = bench.attempt();
    ASSERT_EQ(210, refused.code) << refused.screen;
    EXPECT_NE(std::string::npos, refused.screen.find(note)) << refused.screen;
    EXPECT_EQ(0, bench.exit_program());
}

// The radio answers the first codeplug range twice, and the second range is
// lost on the line. The second answer, already waiting when that range goes
// out, answers nothing: the attempt fails at the lost range, and the next one
// finishes the radio as an upgrade never interrupted.
TEST(WholeUpgrade, AStaleDuplicateAnswerDoesNotPassForALostCodeplugRange)
{
    const long answered_twice = recorded_frame("demo", Step::CodeplugWrite, 0);
    ASSERT_GE(answered_twice, 0);
    ASSERT_EQ(answered_twice + 1, recorded_frame("demo", Step::CodeplugWrite, 1));
    SimFaults faults;
    faults.duplicate_reply_at_frame = answered_twice;
    faults.no_ack_at_frame = answered_twice + 1;
    UpgradeBench bench(demo_radio_profile(), faults);
    ASSERT_TRUE(bench.ready);
    ASSERT_TRUE(bench.start_program());
    const Attempt cut = bench.attempt();
    EXPECT_EQ(29, cut.code) << cut.screen;
    const Attempt resumed = bench.attempt();
    ASSERT_EQ(0, resumed.code) << resumed.screen;
    expect_upgraded(bench, bench.memories());
    EXPECT_EQ(0, bench.exit_program());
}

// An upgraded radio connected again: the second key gives 210 and changes
// nothing in it.
TEST(WholeUpgrade, SecondUpgradeOfTheSameRadioIsRefusedWith210)
{
    UpgradeBench bench(demo_radio_profile());
    ASSERT_TRUE(bench.ready);
    ASSERT_TRUE(bench.start_program());
    ASSERT_EQ(0, bench.attempt().code);
    const RadioMemories upgraded = bench.memories();
    const Attempt again = bench.attempt();
    EXPECT_EQ(210, again.code) << again.screen;
    EXPECT_EQ("", memory_difference(upgraded, bench.memories()));
    EXPECT_EQ(0, bench.exit_program());
}

// Radios that must not be touched: each refused with its code, its EEPROMs and
// FLASH exactly as they were.
struct Refusal {
    const char *name;
    int code;
    void (*make)(RadioProfile &);                 // the radio's profile
    void (*spoil)(UpgradeBench &);                // then bytes put into the running radio
};

void record_with_state(UpgradeBench &bench, uint8_t state)
{
    const auto serial = bench.before.internal.begin() + SERIAL_ADDRESS;
    Bytes record(serial, serial + SERIAL_LENGTH);
    record.push_back(state);
    ASSERT_TRUE(bench.radio.poke(EEPROM, RECORD_SERIAL_ADDRESS, record));
}

const Refusal refusals[] = {
    {"unknown_model_203", 203, [](RadioProfile &) {},
     [](UpgradeBench &b) {
         const std::string model = "QX9NOSUCH000";
         ASSERT_TRUE(b.radio.poke(EEPROM, MODEL_ADDRESS, Bytes(model.begin(), model.end())));
     }},
    {"another_groups_application_204", 204, [](RadioProfile &p) { p.flash = SimFlash::Other; }, [](UpgradeBench &) {}},
    {"erased_flash_204", 204, [](RadioProfile &p) { p.flash = SimFlash::None; }, [](UpgradeBench &) {}},
    {"spoiled_internal_block_205", 205, [](RadioProfile &p) { p.internal.spoiled_block = "H(1)"; },
     [](UpgradeBench &) {}},
    {"latest_application_210", 210, [](RadioProfile &p) { p.flash = SimFlash::Latest; }, [](UpgradeBench &) {}},
    {"record_with_state_0_202", 202, [](RadioProfile &) {}, [](UpgradeBench &b) { record_with_state(b, 0); }},
    {"record_with_state_5_202", 202, [](RadioProfile &) {}, [](UpgradeBench &b) { record_with_state(b, 5); }},
    {"record_with_state_FF_202", 202, [](RadioProfile &) {}, [](UpgradeBench &b) { record_with_state(b, 0xFF); }},
};

void PrintTo(const Refusal &r, std::ostream *os) { *os << r.name; }

class RefusedRadio : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedRadio, IsLeftAsItWas)
{
    const Refusal &r = GetParam();
    RadioProfile profile = demo_radio_profile();
    r.make(profile);
    UpgradeBench bench(profile);
    ASSERT_TRUE(bench.ready);
    r.spoil(bench);
    const RadioMemories before = bench.memories();
    ASSERT_TRUE(bench.start_program());
    const Attempt a = bench.attempt();
    EXPECT_EQ(r.code, a.code) << a.screen;
    EXPECT_EQ("", memory_difference(before, bench.memories()));
    EXPECT_TRUE(codeplug_leftovers(bench).empty());
    EXPECT_EQ(0, bench.exit_program());
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusedRadio, ::testing::ValuesIn(refusals),
                         [](const auto &case_info) { return std::string(case_info.param.name); });

// A backup of another radio's codeplug, left by an upgrade that was never
// finished: the technician is asked twice before it is given up.
struct BackupAnswer {
    const char *name;
    const char *keys;
    bool upgraded;
};

void PrintTo(const BackupAnswer &b, std::ostream *os) { *os << b.name; }

class AnotherRadiosBackup : public ::testing::TestWithParam<BackupAnswer> {};

TEST_P(AnotherRadiosBackup, IsKeptUnlessTheTechnicianConfirmsTwice)
{
    const BackupAnswer &answer = GetParam();
    UpgradeBench bench(demo_radio_profile());
    ASSERT_TRUE(bench.ready);
    CodeplugProfile other;
    other.version = 0x33;
    other.identity = std::string("5550001234") + model_data[3].model_number;
    const BuiltCodeplug backup = build_codeplug(other);
    std::ofstream(bench.file("orig_ext.img"), std::ios::binary)
        .write(reinterpret_cast<const char *>(backup.bytes.data()), static_cast<std::streamsize>(backup.bytes.size()));

    ASSERT_TRUE(bench.start_program());
    Answers answers;
    answers.backup = answer.keys;
    const Attempt a = bench.attempt(answers);
    EXPECT_TRUE(a.asked_about_backup);
    // Declining shows the success screen's layout, with words that say the
    // radio was not upgraded; a radio at state 0 is not part-way.
    EXPECT_EQ(answer.upgraded ? 0 : 201, a.code) << a.screen;
    const RadioMemories after = bench.memories();
    if (answer.upgraded) {
        EXPECT_TRUE(a.upgrading_after_backup) << "the dialogue stayed on the screen while the radio was upgraded";
        expect_upgraded(bench, after);
        // The other radio's backup, given up by the technician, is in the
        // archive beside this radio's original.
        const auto archived = archived_codeplugs(bench);
        ASSERT_EQ(2u, archived.size());
        const auto other_archived = std::find_if(archived.begin(), archived.end(), [&](const auto &file) {
            return file.first.rfind("5550001234-", 0) == 0;
        });
        ASSERT_NE(archived.end(), other_archived);
        EXPECT_TRUE(other_archived->second == backup.bytes) << "the other radio's backup is not archived whole";
    } else {
        EXPECT_EQ(std::string::npos, a.screen.find("successfully")) << a.screen;
        EXPECT_EQ(std::string::npos, a.screen.find("part-way")) << a.screen;
        EXPECT_FALSE(bench.has_file("codeplugs"));
        EXPECT_EQ("", memory_difference(bench.before, after));
        std::ifstream in(bench.file("orig_ext.img"), std::ios::binary);
        const Bytes kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(backup.bytes, kept) << "the other radio's backup was changed";
    }
    EXPECT_EQ(0, bench.exit_program());
}

INSTANTIATE_TEST_SUITE_P(Answers, AnotherRadiosBackup,
                         ::testing::Values(BackupAnswer{"no", "N", false}, BackupAnswer{"yes_then_no", "YN", false},
                                           BackupAnswer{"yes_and_yes", "YY", true}),
                         [](const auto &case_info) { return std::string(case_info.param.name); });

}  // namespace
