// The whole upgrade run in this process against the simulated radio over a
// pseudo-terminal, with the disk in trouble while the external codeplug is
// converted: too little free space, a backup or transfer file that cannot be
// created, a disk that refuses the bytes. Each trouble ends the attempt with
// its code, before the radio is written to where it can be seen at the start,
// else in state 4, the radio's codeplug untouched and no temporary file left;
// once it is cleared, the next attempt finishes the radio as if nothing had
// happened.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "command/radio_link.h"
#include "command/link_settings.h"
#include "command/protocol.h"
#include "core/result_codes.h"
#include "images/fileinfo.h"
#include "platform/files.h"
#include "radio/service_protocol.h"
#include "sim/radio_profile.h"
#include "sim/sim_radio.h"
#include "tests/e2e/radio_memories.h"
#include "tests/support/env_override.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/recording_observer.h"
#include "tests/support/scratch_dir.h"
#include "upgrade/upgrade.h"

namespace {

const std::string BIN = MPT_BINARY_DIR;
constexpr int64_t FILES_SPACE = 16384;  // room for the backup and the transfer file
constexpr uint8_t STATE_INTERNAL_CONVERTED = 4;
constexpr unsigned CODEPLUG_SIZE = 8192;

int64_t free_space = 0;
int64_t free_space_double() { return free_space; }

Bytes read_whole(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class CodeplugFiles : public ::testing::Test {
protected:
    RadioLink link{start_up_link_settings(), service_link_makers()};  // the radio's port and protocol, its settings as the options leave them

    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        const std::string command = BIN + "/mkimage --pattern -o mpt_stg4.img >/dev/null";
        ASSERT_EQ(0, std::system(command.c_str()));
        packed = read_whole("mpt_stg4.img");
        profile.internal.model_type = 8;
        profile.codeplug.version = 0x33;
        profile.codeplug.entries = 2;
        ASSERT_EQ("", apply_radio_profile(profile, radio));
        ASSERT_EQ(0, radio.open());
        com1 = std::make_unique<EnvironmentOverride>("MPTUPG_COM1", radio.slave_path());
        radio.start();
        before = read_memories(radio);
        free_space = FILES_SPACE;
        set_free_space_source(free_space_double);
    }
    void TearDown() override
    {
        set_free_space_source(nullptr);
        link.close_protocol();
        for (auto &slot : link.images().entry) slot.reset();
        radio.stop();
        EXPECT_TRUE(radio.speed_errors().empty()) << radio.speed_errors().front();
    }

    // One attempt on the radio, switched off and on before it as the
    // technician does.
    int attempt()
    {
        radio.power_cycle();
        observer = RecordingObserver{};  // declines any question, as no operator would answer
        return upgrade_radio(link, *session, observer);
    }
    RecordingObserver observer;
    // The radio's session, on the heap for its memory copies.
    std::unique_ptr<UpgradeSession> session = std::make_unique<UpgradeSession>();

    // The radio stopped in state 4 with its old codeplug, and nothing
    // temporary on disk.
    void expect_stopped_in_state_4()
    {
        const RadioMemories now = read_memories(radio);
        EXPECT_EQ(STATE_INTERNAL_CONVERTED, external_byte(now, RECORD_STATE_ADDRESS));
        EXPECT_TRUE(std::equal(before.external.begin(), before.external.begin() + CODEPLUG_SIZE, now.external.begin()))
            << "the radio's codeplug was changed";
        for (const auto &entry : std::filesystem::directory_iterator(scratch.path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_FALSE(name.rfind("TMP", 0) == 0) << name;
        }
    }

    void expect_finished()
    {
        const RadioMemories after = read_memories(radio);
        EXPECT_EQ("", memory_difference(expected_after_upgrade(profile, before, packed, header_time(after)), after));
        EXPECT_FALSE(std::filesystem::exists(BACKUP)) << "the backup is left";
        EXPECT_FALSE(std::filesystem::exists(TRANSFER)) << "the transfer file is left";
    }

    static constexpr const char *BACKUP = "orig_ext.img";
    static constexpr const char *TRANSFER = "new_ext.img";
    ScratchDir scratch;
    SimRadio radio;
    RadioProfile profile;
    Bytes packed;
    RadioMemories before;
    std::unique_ptr<EnvironmentOverride> com1;
};

TEST_F(CodeplugFiles, ExactlyTheRoomForBothFilesIsEnough)
{
    free_space = FILES_SPACE;
    EXPECT_EQ(RESULT_OK, attempt());
    expect_finished();
}

// Each step is told once, in order, with the state whose work it is; every
// state stored is told after it is in the radio.
TEST_F(CodeplugFiles, AWholeUpgradeTellsItsObserverEachStepOnceInOrder)
{
    EXPECT_EQ(RESULT_OK, attempt());
    const std::vector<std::string> expected = {
        "begun",
        "step bootstrap -1",
        "step loader -1",
        "step identifying -1",
        "step identifying 0",
        "stored 1",
        "step erasing FLASH 1",
        "stored 2",
        "step programming FLASH 2",
        "stored 3",
        "step converting internal EEPROM 3",
        "stored 4",
        "step saving and converting the codeplug 4",
        "step programming the codeplug 4",
        "stored 5",
        "step finishing 5",
        "stored 6",
        "ended 0",
    };
    EXPECT_EQ(expected, observer.events);
    EXPECT_GT(observer.notes, 0);
}

TEST_F(CodeplugFiles, OneByteLessIsRefusedBeforeTheRadioIsTouched)
{
    free_space = FILES_SPACE - 1;
    EXPECT_EQ(RESULT_DISK_SPACE, attempt());
    EXPECT_EQ("", memory_difference(before, read_memories(radio)));
    EXPECT_FALSE(std::filesystem::exists(BACKUP));
    free_space = FILES_SPACE;
    EXPECT_EQ(RESULT_OK, attempt());
    expect_finished();
}

// A name taken by a directory: the file cannot be made under it, which is
// found before the radio is written to.
TEST_F(CodeplugFiles, AFileThatCannotBeCreatedGives206)
{
    for (const char *name : {BACKUP, TRANSFER}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(0, mkdir(name, 0755));
        EXPECT_EQ(RESULT_FILE_OPEN_FAILED, attempt());
        EXPECT_EQ("", memory_difference(before, read_memories(radio)));
        ASSERT_EQ(0, rmdir(name));
    }
    EXPECT_EQ(RESULT_OK, attempt());
    expect_finished();
}

TEST_F(CodeplugFiles, ABackupTheDiskRefusesGives209AndLeavesNoPartOfIt)
{
    {
        FileSizeLimit limit(CODEPLUG_SIZE / 2);
        EXPECT_EQ(RESULT_DISK_WRITE_FAILED, attempt());
    }
    expect_stopped_in_state_4();
    EXPECT_FALSE(std::filesystem::exists(BACKUP)) << "a half-written backup carries the name";
    EXPECT_EQ(RESULT_OK, attempt());
    expect_finished();
}

TEST_F(CodeplugFiles, ATransferFileTheDiskRefusesGives209AndKeepsTheBackup)
{
    // The backup an earlier attempt left (the radio refused the first range
    // of the new codeplug): only the transfer file is written now.
    radio.faults.refuse_write_at = EXT_EE_BASE;
    radio.faults.refuse_write_memory = 0;  // the EEPROMs, as on the wire: FLASH has an address 0x200 too
    EXPECT_EQ(RESULT_RADIO_WRITE_FAILED, attempt());
    radio.faults = SimFaults{};
    const Bytes backup = read_whole(BACKUP);
    {
        FileSizeLimit limit(64);
        EXPECT_EQ(RESULT_DISK_WRITE_FAILED, attempt());
    }
    expect_stopped_in_state_4();
    EXPECT_EQ(backup, read_whole(BACKUP));
    EXPECT_FALSE(std::filesystem::exists(TRANSFER));
    EXPECT_EQ(RESULT_OK, attempt());
    expect_finished();
}

}  // namespace
