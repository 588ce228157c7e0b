// Whole upgrades in this process against simulated radios over
// pseudo-terminals, about whose backup a radio's codeplug step takes: two
// radios with one serial number cut short in the codeplug step in one
// directory each end with their own codeplug; a radio begun by one radio's
// mptupg is finished under the station's names from its backup, which goes;
// and an unconvertible radio whose backup was never written is finished with
// the default (its original archived) unless it shows signs of having been
// partly written.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "codeplug/ext_layout.h"
#include "codeplug/layout_version.h"
#include "command/radio_link.h"
#include "core/result_codes.h"
#include "images/fileinfo.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/serial_port.h"
#include "radio/service_protocol.h"
#include "sim/radio_profile.h"
#include "sim/sim_radio.h"
#include "tests/e2e/radio_memories.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/scratch_dir.h"
#include "upgrade/codeplug_archive.h"
#include "upgrade/codeplug_file_names.h"
#include "upgrade/upgrade.h"

namespace {

namespace fs = std::filesystem;

const std::string BIN = MPT_BINARY_DIR;
constexpr uint8_t STATE_INTERNAL_CONVERTED = 4;
constexpr unsigned CODEPLUG_SIZE = 8192;
constexpr const char *BACKUP = "orig_ext.img";
constexpr const char *TRANSFER = "new_ext.img";
constexpr const char *SERIAL = "TWIN000001";
constexpr int COM1 = 0;  // port_number of COM1

Bytes read_whole(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One radio on its own pseudo-terminal, as it was made.
struct BenchRadio {
    RadioProfile profile;
    SimRadio radio;
    RadioMemories before;
};

class BackupIdentity : public ::testing::Test {
protected:
    RadioLink link{start_up_link_settings(), service_link_makers()};
    std::unique_ptr<UpgradeSession> session = std::make_unique<UpgradeSession>();
    ScratchDir scratch;
    Bytes packed;
    BenchRadio first, second;

    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        const std::string command = BIN + "/mkimage --pattern -o mpt_stg4.img >/dev/null";
        ASSERT_EQ(0, std::system(command.c_str()));
        packed = read_whole("mpt_stg4.img");
        make(first, 2);
        make(second, 3);
    }
    void TearDown() override
    {
        link.close_protocol();
        for (auto &slot : link.images().entry) slot.reset();
        for (BenchRadio *r : {&first, &second}) r->radio.stop();
    }
    void make(BenchRadio &r, int entries, uint8_t version = 0x33)
    {
        r.profile.internal.model_type = 8;
        r.profile.internal.serial_number = SERIAL;
        r.profile.codeplug.version = version;
        r.profile.codeplug.entries = entries;
        ASSERT_EQ("", apply_radio_profile(r.profile, r.radio));
        ASSERT_EQ(0, r.radio.open());
        r.radio.start();
        r.before = read_memories(r.radio);
    }
    // One attempt on that radio, switched off and on before it as the
    // technician does.
    int attempt(BenchRadio &r)
    {
        link.close_protocol();
        link.settings.device_path = r.radio.slave_path();
        r.radio.power_cycle();
        AttemptObserver nobody;  // declines any question, as no operator would answer
        return upgrade_radio(link, *session, nobody);
    }
    // An attempt cut short in state 4 once the radio's backup is on disk:
    // the radio refuses the first range of the new codeplug, so nothing of
    // its old one has changed.
    void cut_after_backup(BenchRadio &r)
    {
        r.radio.faults.refuse_write_at = EXT_EE_BASE;
        r.radio.faults.refuse_write_memory = 0;  // the EEPROMs, as on the wire: FLASH has an address 0x200 too
        EXPECT_EQ(RESULT_RADIO_WRITE_FAILED, attempt(r));
        r.radio.faults = SimFaults{};
        ASSERT_EQ(STATE_INTERNAL_CONVERTED, record_state(read_memories(r.radio)));
    }
    void expect_upgraded_as_itself(const BenchRadio &r)
    {
        const RadioMemories after = read_memories(r.radio);
        EXPECT_EQ("", memory_difference(expected_after_upgrade(r.profile, r.before, packed, header_time(after)), after));
    }
    // The first ranges of the converted codeplug are in the radio, the rest
    // still its old one: a programming cut short.
    void write_half_of_the_new_codeplug(BenchRadio &r)
    {
        const RadioMemories converted = expected_after_upgrade(r.profile, r.before, packed, local_time_now());
        const std::vector<uint8_t> half(converted.external.begin(), converted.external.begin() + CODEPLUG_SIZE / 2);
        ASSERT_TRUE(r.radio.poke(0, EXT_EE_BASE, half));
    }
};

TEST_F(BackupIdentity, TwoRadiosOfOneSerialCutInTheCodeplugStepEachEndWithTheirOwnCodeplug)
{
    cut_after_backup(first);
    cut_after_backup(second);  // the backup on disk is the second radio's now
    ASSERT_EQ(RESULT_OK, attempt(first));
    expect_upgraded_as_itself(first);
    ASSERT_EQ(RESULT_OK, attempt(second));
    expect_upgraded_as_itself(second);
    EXPECT_FALSE(fs::exists(BACKUP)) << "a backup is left";
}

TEST_F(BackupIdentity, ARadioBegunAloneIsFinishedUnderTheStationsNamesFromItsBackup)
{
    cut_after_backup(first);
    write_half_of_the_new_codeplug(first);
    fs::remove_all(CODEPLUG_ARCHIVE_FOLDER);  // only the backup knows the original
    name_codeplug_files_for_station(first.radio.slave_path());
    ASSERT_EQ(RESULT_OK, attempt(first));
    expect_upgraded_as_itself(first);
    EXPECT_FALSE(fs::exists(BACKUP)) << "the one-radio backup of a finished radio is left";
    EXPECT_FALSE(fs::exists(std::string("orig_ext-") + SERIAL + ".img"));
}

TEST_F(BackupIdentity, AStationsTransferFileHeldByAnotherProcessIsNeverWrittenInto)
{
    name_codeplug_files_for_station(first.radio.slave_path());
    const std::string transfer = station_transfer_file(first.radio.slave_path());
    {
        HeldFileLock other;  // a second open file, as another process has it
        ASSERT_EQ(FileLockStatus::held, other.take(transfer));
        EXPECT_EQ(RESULT_FILE_OPEN_FAILED, attempt(first));
        EXPECT_EQ(0u, read_whole(transfer).size()) << "written while another held it";
        EXPECT_TRUE(std::equal(first.before.external.begin(), first.before.external.begin() + CODEPLUG_SIZE,
                               read_memories(first.radio).external.begin()));
        other.release(true);
    }
    ASSERT_EQ(RESULT_OK, attempt(first));
    expect_upgraded_as_itself(first);
    EXPECT_FALSE(fs::exists(transfer));
}

// Two ports of one dual adapter: by-id names of about 90 characters that
// differ only at their end.
TEST(StationTransferFile, TwoPortsNeverShareOneAndTwoNamesOfOnePortDo)
{
    ScratchDir scratch;
    ASSERT_FALSE(scratch.path().empty());
    const std::string stem = "usb-Silicon_Labs_CP2105_Dual_USB_to_UART_Bridge_Controller_00B5A1C2-if0";
    for (const char *end : {"0-port0", "1-port0"}) std::ofstream(stem + end) << "";
    const std::string a = station_transfer_file(scratch.path() + "/" + stem + "0-port0");
    const std::string b = station_transfer_file(scratch.path() + "/" + stem + "1-port0");
    EXPECT_NE(a, b);
    fs::create_symlink(stem + "0-port0", "by-id-link");
    EXPECT_EQ(a, station_transfer_file("by-id-link"));
    EXPECT_EQ(0u, a.rfind("new_ext-", 0)) << a;
}

// An unconvertible radio whose attempt stopped between storing state 4 and
// writing its backup.
struct NoBackupCase {
    const char *name;
    bool header_rewritten;  // the radio's header shows the new layout
    bool log_says_written;  // the directory's records say programming began
    int code;
};

class UnconvertibleWithoutBackup : public BackupIdentity, public ::testing::WithParamInterface<NoBackupCase> {};

TEST_P(UnconvertibleWithoutBackup, Gives212OnlyOnEvidenceOfAPartlyWrittenCodeplug)
{
    const NoBackupCase &c = GetParam();
    second.radio.stop();
    BenchRadio odd;
    make(odd, 2, UNCONVERTIBLE_VERSION);
    {
        FileSizeLimit limit(CODEPLUG_SIZE / 2);
        EXPECT_EQ(RESULT_DISK_WRITE_FAILED, attempt(odd));
    }
    ASSERT_FALSE(fs::exists(BACKUP));
    ASSERT_EQ(STATE_INTERNAL_CONVERTED, record_state(read_memories(odd.radio)));
    if (c.header_rewritten) {
        ASSERT_TRUE(odd.radio.poke(0, HDR_VERSION, {NEW_LAYOUT_VERSION}));
    }
    session->codeplug_writing_recorded = [&c](const unsigned char *) { return c.log_says_written; };
    const RadioMemories cut = read_memories(odd.radio);

    EXPECT_EQ(c.code, attempt(odd));
    const bool refused = c.code == RESULT_CODEPLUG_BACKUP_MISSING;
    if (refused) {
        EXPECT_EQ("", memory_difference(cut, read_memories(odd.radio))) << "the radio was changed";
    } else {
        expect_upgraded_as_itself(odd);  // the default, stamped for this radio
        bool archived = false;
        for (const auto &entry : fs::directory_iterator(CODEPLUG_ARCHIVE_FOLDER))
            archived = archived || read_whole(entry.path().string()).size() == CODEPLUG_SIZE;
        EXPECT_TRUE(archived) << "the original is not kept";
    }
    odd.radio.stop();
}

const NoBackupCase NO_BACKUP_CASES[] = {
    {"untouched", false, false, RESULT_OK},
    {"header_rewritten", true, false, RESULT_CODEPLUG_BACKUP_MISSING},
    {"log_says_written", false, true, RESULT_CODEPLUG_BACKUP_MISSING},
};

INSTANTIATE_TEST_SUITE_P(Cases, UnconvertibleWithoutBackup, ::testing::ValuesIn(NO_BACKUP_CASES),
                         [](const ::testing::TestParamInfo<NoBackupCase> &p) { return std::string(p.param.name); });

}  // namespace
