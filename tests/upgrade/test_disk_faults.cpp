// The disk in a whole upgrade, run in this process against the simulated
// radio over a pseudo-terminal: a disk without room for the two files and a
// directory in which no file can be made are found at the key press, before
// anything is written to the radio, and so is one that fills up at the
// archive's copy of the internal EEPROM; a disk that fills up at the write of
// the backup, of its archived copy or of the transfer file stops the codeplug
// phase. Each attempt fails with its code, the radio's external codeplug
// untouched and the backup, once written, intact; the next attempt with the
// disk well again finishes the upgrade with the codeplug an upgrade never
// disturbed gives.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "command/radio_link.h"
#include "command/link_settings.h"
#include "command/protocol.h"
#include "core/result_codes.h"
#include "images/fileinfo.h"
#include "platform/files.h"
#include "radio/service_protocol.h"
#include "sim/radio_profile.h"
#include "sim/sim_radio.h"
#include "tests/images/image_fixtures.h"
#include "tests/support/env_override.h"
#include "upgrade/codeplug_backup.h"
#include "upgrade/state_machine.h"
#include "upgrade/upgrade.h"

namespace {

const std::string MKIMAGE = std::string(MPT_BINARY_DIR) + "/mkimage";

constexpr int EEPROM = 0;  // memory code of both EEPROMs on the wire
constexpr uint32_t CODEPLUG = 0x200;
constexpr size_t CODEPLUG_BYTES = 8192;
constexpr uint32_t HEADER_DATE = 0x228;  // year .. minute: the time of the conversion
constexpr size_t HEADER_DATE_BYTES = 5;
constexpr size_t IDENTITY_AT = 0x204 - CODEPLUG;
constexpr size_t IDENTITY_BYTES = 22;

RadioProfile old_radio()
{
    RadioProfile p;
    p.internal.model_type = 5;
    p.internal.serial_number = "4711000042";
    p.codeplug.version = 0x33;  // converted and extended, not only restamped
    p.codeplug.entries = 2;
    return p;
}

int64_t free_space = 0;
int64_t little_free_space() { return free_space; }

class DiskFaults : public ImageFilesTest {
protected:
    RadioLink link{start_up_link_settings(), service_link_makers()};  // the radio's port and protocol, its settings as the options leave them

    void SetUp() override
    {
        ASSERT_EQ(run_program({MKIMAGE, "--pattern", "-o", PACKED_IMAGE_FILE}), 0);
    }
    void TearDown() override
    {
        clear_faults();
        link.close_protocol();
        for (int slot = 0; slot < IMAGE_TABLE_SLOTS; ++slot) link.images().delete_table_entry(slot);
        if (radio) radio->stop();
    }

    // A new radio on a new line, as it comes to the technician. Every one
    // has the same serial number: the archive of the one before goes, so
    // that the new one's original is archived again.
    void connect_radio()
    {
        std::filesystem::remove_all("codeplugs");
        link.close_protocol();
        com1.reset();
        radio = std::make_unique<SimRadio>();
        ASSERT_EQ(apply_radio_profile(old_radio(), *radio), "");
        ASSERT_EQ(radio->open(), 0);
        com1 = std::make_unique<EnvironmentOverride>("MPTUPG_COM1", radio->slave_path());
        before = Bytes(radio->external_ee.begin(), radio->external_ee.begin() + CODEPLUG_BYTES);
        radio->start();
    }

    // One attempt, after the technician has switched the radio off and on.
    int attempt()
    {
        radio->power_cycle();
        AttemptObserver nobody;  // declines any question, as no operator would answer
        return upgrade_radio(link, *session, nobody);
    }
    // The radio's session, on the heap for its memory copies.
    std::unique_ptr<UpgradeSession> session = std::make_unique<UpgradeSession>();

    static void clear_faults()
    {
        set_write_fault_for_tests(0, 0);
        set_create_fault_for_tests(0);
        set_free_space_source(nullptr);
    }

    Bytes codeplug_in_radio() const { return radio->peek(EEPROM, CODEPLUG, CODEPLUG_BYTES); }
    Bytes internal_ee_in_radio() const { return radio->peek(EEPROM, 0, 512); }

    // Frames that change the radio: a write to an EEPROM or FLASH (memory
    // code 0 or 4 in the high nibble of A2; 8 is the loader's RAM), or the
    // FLASH erase. Frames: radio/qdlp_frames.h.
    long changing_frames() const
    {
        long count = 0;
        for (const Bytes &frame : radio->service_frames()) {
            if (frame.size() >= 2 && frame[0] == 0xF2 && frame[1] == 0x15) ++count;
            if (frame.size() >= 5 && frame[0] == 0xFF && frame[1] == 0x17 && (frame[4] >> 4) != 8) ++count;
        }
        return count;
    }
    unsigned stored_state() const { return radio->peek(EEPROM, UPGRADE_STATE_ADDRESS, 1).at(0); }

    // The radio's old codeplug with its identity in the header, as the backup holds it.
    Bytes expected_backup() const
    {
        Bytes b = before;
        const std::vector<uint8_t> internal = radio->peek(EEPROM, 0x004, IDENTITY_BYTES);
        std::copy(internal.begin(), internal.end(), b.begin() + IDENTITY_AT);
        return b;
    }

    // A converted codeplug without the minute it was made in and the header
    // checksum that covers it.
    static Bytes timeless(Bytes codeplug)
    {
        std::fill(codeplug.begin() + (HEADER_DATE - CODEPLUG), codeplug.begin() + (HEADER_DATE - CODEPLUG) + HEADER_DATE_BYTES,
                  0);
        codeplug.at(codeplug.at(0) + 1u) = 0;
        return codeplug;
    }

    std::unique_ptr<SimRadio> radio;
    std::unique_ptr<EnvironmentOverride> com1;
    Bytes before;
};

// What an upgrade never disturbed makes of the radio, and the writes it makes.
struct Undisturbed {
    Bytes codeplug;
    long writes = 0;
};

TEST_F(DiskFaults, EachFaultGivesItsCodeLosesNothingAndTheNextAttemptFinishes)
{
    connect_radio();
    Undisturbed clean;
    const long writes_before = file_writes_for_tests();
    ASSERT_EQ(attempt(), RESULT_OK);
    clean.codeplug = timeless(codeplug_in_radio());
    clean.writes = file_writes_for_tests() - writes_before;
    // The internal EEPROM's original into the archive, the backup, its
    // archived copy, then the transfer file: what the faults below aim at.
    ASSERT_EQ(clean.writes, 4);
    ASSERT_EQ(clean.codeplug.at(0x233 - CODEPLUG), 0x36);

    struct Fault {
        const char *what;
        void (*set)();
        int code;
        bool backup_left;       // the backup was written before the fault
        bool at_the_key_press;  // found before anything was written to the radio
    };
    const Fault faults[] = {
        {"no room for the two files", [] {
             free_space = CODEPLUG_FILES_SPACE - 1;
             set_free_space_source(little_free_space);
         },
         RESULT_DISK_SPACE, false, true},
        {"a read-only directory", [] { set_create_fault_for_tests(EROFS); }, RESULT_FILE_OPEN_FAILED, false, true},
        {"a directory where no file can be made", [] { set_create_fault_for_tests(EACCES); }, RESULT_FILE_OPEN_FAILED,
         false, true},
        {"the disk fills up at the internal EEPROM's archive", [] { set_write_fault_for_tests(1, ENOSPC); },
         RESULT_DISK_WRITE_FAILED, false, true},
        {"the disk fills up at the backup", [] { set_write_fault_for_tests(2, ENOSPC); }, RESULT_DISK_WRITE_FAILED,
         false, false},
        {"the disk fills up at the archive", [] { set_write_fault_for_tests(3, ENOSPC); }, RESULT_DISK_WRITE_FAILED,
         true, false},
        {"the disk fills up at the transfer file", [] { set_write_fault_for_tests(4, ENOSPC); },
         RESULT_DISK_WRITE_FAILED, true, false},
    };
    for (const Fault &f : faults) {
        SCOPED_TRACE(f.what);
        connect_radio();
        const Bytes internal_before = internal_ee_in_radio();
        f.set();
        EXPECT_EQ(attempt(), f.code);
        if (f.at_the_key_press) {
            EXPECT_EQ(changing_frames(), 0) << "a write reached the radio";
            EXPECT_EQ(internal_ee_in_radio(), internal_before);
        } else {
            EXPECT_EQ(stored_state(), STATE_INTERNAL_CONVERTED) << "the next attempt takes up the codeplug phase";
        }
        EXPECT_EQ(codeplug_in_radio(), before) << "the radio's codeplug was touched";
        EXPECT_FALSE(file_exists(TRANSFER_FILE));
        EXPECT_TRUE(temporary_images().empty());
        if (f.backup_left) {
            EXPECT_EQ(read_bytes(BACKUP_CODEPLUG_FILE), expected_backup());
        } else {
            EXPECT_FALSE(file_exists(BACKUP_CODEPLUG_FILE));
        }

        clear_faults();
        EXPECT_EQ(attempt(), RESULT_OK);
        EXPECT_EQ(timeless(codeplug_in_radio()), clean.codeplug);
        EXPECT_EQ(radio->peek(EEPROM, UPGRADE_RECORD_ADDRESS, 10), Bytes(10, 0xFF)) << "no upgrade under way";
        EXPECT_FALSE(file_exists(BACKUP_CODEPLUG_FILE));
        EXPECT_FALSE(file_exists(TRANSFER_FILE));
    }
}

// The backup written by the first attempt carries the later ones, whatever
// the disk does to them: the radio's codeplug is only ever programmed from it.
TEST_F(DiskFaults, ABackupOnDiskOutlivesFaultsOfTheLaterAttempts)
{
    connect_radio();
    set_write_fault_for_tests(4, ENOSPC);  // the transfer file
    ASSERT_EQ(attempt(), RESULT_DISK_WRITE_FAILED);
    ASSERT_EQ(read_bytes(BACKUP_CODEPLUG_FILE), expected_backup());

    set_write_fault_for_tests(0, 0);
    set_create_fault_for_tests(EACCES);  // no file can be made: refused at the key press
    EXPECT_EQ(attempt(), RESULT_FILE_OPEN_FAILED);
    EXPECT_EQ(read_bytes(BACKUP_CODEPLUG_FILE), expected_backup());
    EXPECT_EQ(codeplug_in_radio(), before);

    set_create_fault_for_tests(0);
    set_write_fault_for_tests(1, ENOSPC);  // the transfer file is the first write now (the archive holds the backup)
    EXPECT_EQ(attempt(), RESULT_DISK_WRITE_FAILED);
    EXPECT_EQ(read_bytes(BACKUP_CODEPLUG_FILE), expected_backup());
    EXPECT_EQ(codeplug_in_radio(), before);

    clear_faults();
    EXPECT_EQ(attempt(), RESULT_OK);
    EXPECT_EQ(codeplug_in_radio().at(0x233 - CODEPLUG), 0x36);
    EXPECT_FALSE(file_exists(BACKUP_CODEPLUG_FILE));
}

}  // namespace
