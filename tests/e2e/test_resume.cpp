// An upgrade cut short and finished by the next attempt on the same PC, at a
// few points that stand for the rest: inside states 1 to 5 and between the
// writes that change the state. Every point of every step, on four radios, is
// tried by the resume sweep (scripts/resume_sweep.sh), which runs too long
// for every build.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "sim/codeplug_builder.h"

#include "tests/e2e/resume_check.h"
#include "tests/e2e/upgrade_bench.h"

namespace {

class Resume : public ::testing::TestWithParam<ResumePoint> {};

TEST_P(Resume, FinishesLikeAnUpgradeNeverInterrupted) { check_resume(GetParam()); }

using I = Interruption;
const ResumePoint points[] = {
    // Between the spoiled IRB checksum and the state byte, and between the
    // state byte and the serial number that makes the record valid.
    {"demo", I::PowerCut, Step::StateByte1},
    {"demo", I::PowerCut, Step::SerialCopy},
    // Inside states 1 to 4.
    {"demo", I::Kill, Step::Erase},
    {"demo", I::PowerCut, Step::FlashWrite, MIDDLE_FRAME},
    {"demo", I::Kill, Step::InternalWrite, MIDDLE_FRAME},
    {"demo", I::PowerCut, Step::CodeplugWrite, 0},
    {"demo", I::Kill, Step::CodeplugWrite, -1},
    // Between the last codeplug range and state 5, between state 5 and the
    // restored IRB checksum (state 5's own step); state 5 taken by the radio
    // but not heard by the PC.
    {"demo", I::PowerCut, Step::RecordCleared},
    {"demo", I::PowerCut, Step::IrbRestore},
    {"demo", I::LostReply, Step::RecordCleared},
};

INSTANTIATE_TEST_SUITE_P(Points, Resume, ::testing::ValuesIn(points),
                         [](const auto &case_info) { return resume_point_name(case_info.param); });

// The backup lost between a cut while the new codeplug goes in and the
// resume: the original kept in codeplugs/ stands in for it, and the radio
// ends as if it had never been cut (the half-written codeplug is never read
// back as the personalisation).
ResumePoint backup_lost(const char *radio, Interruption how, BackupAfterCut backup)
{
    ResumePoint p{radio, how, Step::CodeplugWrite, MIDDLE_FRAME};
    p.backup = backup;
    return p;
}

const ResumePoint lost_backups[] = {
    backup_lost("demo", I::PowerCut, BackupAfterCut::Deleted),
    backup_lost("demo", I::PowerCut, BackupAfterCut::Truncated),
    backup_lost("rebuilt", I::Kill, BackupAfterCut::Deleted),
    backup_lost("unconvertible", I::PowerCut, BackupAfterCut::Deleted),
};

INSTANTIATE_TEST_SUITE_P(LostBackup, Resume, ::testing::ValuesIn(lost_backups),
                         [](const auto &case_info) { return resume_point_name(case_info.param); });

// A radio cut in state 4 before its codeplug was touched, taken to a PC that
// has neither its backup nor its archive: what the radio holds is read. A
// codeplug that converts is taken; one that does not is not replaced by the
// default, the radio stays in state 4 and the technician is told to bring the
// files, until mptupg is run with --accept-default-codeplug.
TEST(ResumeWithoutBackup, ReadsTheRadioAndStopsWith212WhereOnlyTheDefaultWouldDo)
{
    const struct {
        const char *radio;
        int code;
    } cases[] = {{"demo", 0}, {"unconvertible", 212}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.radio);
        const long k = recorded_frame(c.radio, Step::CodeplugWrite, 0);
        ASSERT_GE(k, 0);
        SimFaults faults;
        faults.power_cut_at_frame = k;
        UpgradeBench bench(resume_radio_profile(c.radio), faults);
        ASSERT_TRUE(bench.ready);
        ASSERT_TRUE(bench.start_program());
        ASSERT_NE(0, bench.attempt().code);
        ASSERT_EQ(4, record_state(bench.memories()));
        // Another PC: no backup, no archive.
        std::filesystem::remove(bench.file("orig_ext.img"));
        std::filesystem::remove_all(bench.file("codeplugs"));
        const RadioMemories cut = bench.memories();

        const Attempt next = bench.attempt();
        ASSERT_EQ(c.code, next.code) << next.screen;
        if (c.code == 0) {
            expect_upgraded(bench, bench.memories());
            continue;
        }
        EXPECT_FALSE(next.warned_personalisation_lost);
        EXPECT_NE(std::string::npos, next.screen.find("THE BACKUP OF THIS RADIO'S CODEPLUG IS MISSING")) << next.screen;
        EXPECT_NE(std::string::npos,
                  next.screen.find("Bring back orig_ext.img or codeplugs/, or if lost: --accept-default-codeplug"))
            << next.screen;
        EXPECT_EQ("", memory_difference(cut, bench.memories())) << "the radio was changed";
        EXPECT_FALSE(bench.has_file("orig_ext.img")) << "what was read would pass for the backup next time";
        EXPECT_FALSE(bench.has_file("codeplugs")) << "what was read would pass for the original next time";
        EXPECT_EQ(212, bench.attempt().code) << "a second attempt must not give in";

        EXPECT_EQ(0, bench.exit_program());
        ASSERT_TRUE(bench.start_program({"--accept-default-codeplug"}));
        const Attempt accepted = bench.attempt();
        ASSERT_EQ(0, accepted.code) << accepted.screen;
        EXPECT_TRUE(accepted.warned_personalisation_lost);
        expect_upgraded(bench, bench.memories());
        EXPECT_EQ(0, bench.exit_program());
    }
}

// A spread of the frame sweep's points (resume_frame_sweep.cpp) over the
// demo radio's whole upgrade, by share of its frames: power cuts between two
// frames, half-way into a frame, mptupg killed waiting for a frame's answer,
// and a second power cut during the first resume.
ResumePoint at_frames(Interruption how, int permille, bool after = false, int second = -1)
{
    ResumePoint p{"demo", how, Step::IrbSpoil};
    p.frame_permille = permille;
    p.after_frame = after;
    p.second_cut_permille = second;
    return p;
}

std::vector<ResumePoint> frame_points()
{
    constexpr int BETWEEN = 16, HALF_WAY = 8, KILLED = 8, TWICE = 8;
    std::vector<ResumePoint> p;
    ResumePoint first = at_frames(I::PowerCut, 0, true);
    first.frame_permille = -1;
    first.frame = 0;  // after the first frame of all
    p.push_back(first);
    for (int i = 0; i < BETWEEN; ++i) p.push_back(at_frames(I::PowerCut, 30 + 968 * i / (BETWEEN - 1), true));
    for (int i = 0; i < HALF_WAY; ++i) p.push_back(at_frames(I::PowerCut, 60 + 120 * i));
    for (int i = 0; i < KILLED; ++i) p.push_back(at_frames(I::Kill, 90 + 120 * i));
    static const int seconds[] = {250, 500, 750};
    for (int i = 0; i < TWICE; ++i) {
        const Interruption how = i % 2 == 0 ? I::PowerCut : I::Kill;
        p.push_back(at_frames(how, 100 + 110 * i, how == I::PowerCut, seconds[i % 3]));
    }
    return p;
}

INSTANTIATE_TEST_SUITE_P(Frames, Resume, ::testing::ValuesIn(frame_points()),
                         [](const auto &case_info) { return resume_point_name(case_info.param); });

}  // namespace

// A radio part-way through its upgrade (state 2: FLASH half programmed) and
// another radio's backup on disk: the technician declines, and the screen
// says that this radio was not upgraded and must still be finished.
TEST(ResumeDeclined, APartWayRadioIsNotShownAsUpgraded)
{
    const long k = recorded_frame("demo", Step::FlashWrite, MIDDLE_FRAME);
    ASSERT_GE(k, 0);
    SimFaults faults;
    faults.power_cut_at_frame = k;
    UpgradeBench bench(resume_radio_profile("demo"), faults);
    ASSERT_TRUE(bench.ready);
    ASSERT_TRUE(bench.start_program());
    ASSERT_NE(0, bench.attempt().code);
    ASSERT_EQ(2, record_state(bench.memories()));
    CodeplugProfile other;
    other.identity = "5550001234QX4MJ08D6A00";
    const BuiltCodeplug backup = build_codeplug(other);
    std::ofstream(bench.file("orig_ext.img"), std::ios::binary)
        .write(reinterpret_cast<const char *>(backup.bytes.data()), static_cast<std::streamsize>(backup.bytes.size()));
    const RadioMemories cut = bench.memories();

    Answers no;
    no.backup = "N";
    const Attempt a = bench.attempt(no);
    EXPECT_TRUE(a.asked_about_backup);
    ASSERT_EQ(201, a.code) << a.screen;
    EXPECT_EQ(std::string::npos, a.screen.find("successfully")) << a.screen;
    EXPECT_NE(std::string::npos, a.screen.find("part-way (state 2): it must be finished")) << a.screen;
    EXPECT_EQ("", memory_difference(cut, bench.memories()));
    EXPECT_EQ(0, bench.exit_program());
}

// Cut while the codeplug is read for the backup (state 4, nothing of it
// written yet): the archive holds only an original that an earlier upgrade
// of the radio left, older than what the radio holds. What the radio holds
// cannot come from it, so it is not restored: the radio's own is converted.
TEST(ResumeWithoutBackup, AnOlderOriginalInTheArchiveIsNotTakenForThisUpgrades)
{
    const long k = recorded_frame("demo", Step::BackupRead, MIDDLE_FRAME);
    ASSERT_GE(k, 0);
    SimFaults faults;
    faults.power_cut_at_frame = k;
    UpgradeBench bench(resume_radio_profile("demo"), faults);
    ASSERT_TRUE(bench.ready);
    ASSERT_TRUE(bench.start_program());
    ASSERT_NE(0, bench.attempt().code);
    ASSERT_EQ(4, record_state(bench.memories()));
    ASSERT_FALSE(bench.has_file("orig_ext.img"));

    CodeplugProfile earlier;
    earlier.version = 0x33;
    earlier.seed = 7;
    const Bytes original = original_codeplug(bench);
    earlier.identity = std::string(original.begin() + 4, original.begin() + 26);
    const BuiltCodeplug older = build_codeplug(earlier);
    ASSERT_FALSE(older.bytes == original);
    std::filesystem::create_directory(bench.file("codeplugs"));
    const std::string serial(original.begin() + 4, original.begin() + 14);
    std::ofstream(bench.file("codeplugs/" + serial + "-20200101-000000.img"), std::ios::binary)
        .write(reinterpret_cast<const char *>(older.bytes.data()), static_cast<std::streamsize>(older.bytes.size()));

    const Attempt next = bench.attempt();
    ASSERT_EQ(0, next.code) << next.screen;
    expect_upgraded(bench, bench.memories());
    EXPECT_EQ(0, bench.exit_program());
}

// FLASH holds the group's new application, read where its part number lies.
bool flash_holds_latest(const UpgradeBench &bench, const RadioMemories &m)
{
    uint32_t start = 0;
    const Bytes application = group_application(bench.profile, bench.packed, &start);
    return std::equal(application.begin(), application.end(), m.flash.begin() + start);
}

// The radio's record write was confirmed but never made, and then its power
// went while the new application went into FLASH: the record does not count,
// the old application is gone and the IRB checksum is spoiled. The next
// attempt must not take it for a radio whose codeplugs are done: it programs
// FLASH again and makes every step after it, the codeplug's too.
TEST(ResumeWithoutRecord, ARadioCutInFlashWithItsRecordLostIsUpgradedWhole)
{
    SimFaults faults;
    faults.drop_write_at = RECORD_SERIAL_ADDRESS;
    faults.drop_write_memory = 0;  // the EEPROMs
    faults.power_cut_at_frame = recorded_frame("demo", Step::FlashWrite, MIDDLE_FRAME);
    ASSERT_GE(faults.power_cut_at_frame, 0);
    UpgradeBench bench(resume_radio_profile("demo"), faults);
    ASSERT_TRUE(bench.ready);
    ASSERT_TRUE(bench.start_program());
    ASSERT_NE(0, bench.attempt().code);
    const RadioMemories cut = bench.memories();
    ASSERT_EQ(0, record_state(cut)) << "the record was to be lost";
    ASSERT_FALSE(irb_checksum_right(cut));
    ASSERT_FALSE(flash_holds_latest(bench, cut));

    bench.radio.stop();
    bench.radio.faults = SimFaults{};
    bench.radio.start();
    const Attempt next = bench.attempt();
    ASSERT_EQ(0, next.code) << next.screen;
    expect_upgraded(bench, bench.memories());
    EXPECT_EQ(0, bench.exit_program());
    std::ifstream log(bench.file("mptupg.log"));
    std::string line, last;
    std::string all;
    while (std::getline(log, line)) {
        last = line;
        all += line + "\n";
    }
    EXPECT_NE(std::string::npos, last.find("\tconverted\t")) << "the codeplug step was skipped:\n" << all;
}

// Radios with no application this utility upgrades from and a spoiled IRB
// checksum that no upgrade of this directory began: FLASH erased (a radio
// begun elsewhere and cut before its new software was whole), another
// group's application, and one whose internal EEPROM is already in the new
// layout (converted once, and not again). Each is upgraded whole; a damaged
// internal EEPROM is refused with nothing written.
TEST(ResumeWithoutRecord, ASpoiledIrbOverFlashWithoutTheNewApplicationIsUpgradedWhole)
{
    const struct {
        const char *name;
        SimFlash flash;
        bool internal_converted;
    } cases[] = {
        {"FLASH erased", SimFlash::None, false},
        {"another group's application", SimFlash::Other, false},
        {"internal EEPROM converted already", SimFlash::None, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RadioProfile profile = demo_radio_profile();
        profile.flash = c.flash;
        profile.internal.spoiled_block = "IRB";
        UpgradeBench bench(profile);
        ASSERT_TRUE(bench.ready);
        Bytes converted;
        if (c.internal_converted) {
            // The internal EEPROM as a whole upgrade leaves it, the IRB spoiled.
            RadioMemories after;
            {
                UpgradeBench other(demo_radio_profile());
                ASSERT_TRUE(other.ready && other.start_program());
                ASSERT_EQ(0, other.attempt().code);
                after = other.memories();
                EXPECT_EQ(0, other.exit_program());
            }
            converted = after.internal;
            Bytes spoiled = converted;
            const size_t irb_checksum = spoiled[0] + 1u;  // a small block's checksum follows its length
            spoiled[irb_checksum] = static_cast<uint8_t>(~spoiled[irb_checksum]);
            ASSERT_TRUE(bench.radio.poke(0, 0, spoiled));
            ASSERT_FALSE(irb_checksum_right(bench.memories()));
        }
        ASSERT_TRUE(bench.start_program());
        const Attempt a = bench.attempt();
        ASSERT_EQ(0, a.code) << a.screen;
        const RadioMemories after = bench.memories();
        EXPECT_TRUE(flash_holds_latest(bench, after));
        EXPECT_TRUE(irb_checksum_right(after));
        if (c.internal_converted)
            EXPECT_TRUE(after.internal == converted) << "the internal EEPROM was converted twice";
        else
            expect_upgraded(bench, after);
        EXPECT_EQ(0, bench.exit_program());
    }
}
