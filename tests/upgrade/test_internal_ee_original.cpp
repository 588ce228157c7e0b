// The internal EEPROM's original in the archive codeplugs/: its name beside
// the codeplugs, kept once and never over another file; and which attempts
// keep it: those that find it still as it was before the upgrade (the IRB
// checksum the upgrade spoiled put right), never one that may find it
// converted.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/result_codes.h"
#include "sim/internal_ee_builder.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_session.h"
#include "upgrade/codeplug_archive.h"
#include "upgrade/internal_ee_original.h"
#include "upgrade/state_machine.h"

namespace {

using Bytes = std::vector<unsigned char>;
const std::time_t NOON = [] {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 4;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    return std::mktime(&t);
}();

Bytes read_whole(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> archive_names()
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(CODEPLUG_ARCHIVE_FOLDER, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

Bytes radio_internal_ee(const std::string &serial, int model_type)
{
    InternalEeProfile p;
    p.serial_number = serial;
    p.model_type = model_type;
    std::vector<uint8_t> image;
    EXPECT_EQ("", build_internal_ee(p, image));
    return Bytes(image.begin(), image.end());
}

TEST(ArchivedInternalEe, IsKeptOnceBesideTheCodeplugsOfItsSerialAndNeverOverAFile)
{
    ScratchDir dir;
    const Bytes first = radio_internal_ee("4711000042", 5);
    std::string path;
    ASSERT_EQ(RESULT_OK, archive_internal_ee_at(first.data(), NOON, path));
    EXPECT_EQ("codeplugs/4711000042-20260304-120000.int.img", path);
    EXPECT_EQ(first, read_whole(path));
    ASSERT_EQ(RESULT_OK, archive_internal_ee_at(first.data(), NOON + 60, path));
    EXPECT_EQ("codeplugs/4711000042-20260304-120000.int.img", path) << "the same bytes are kept once";

    Bytes second = first;
    second[0x100] ^= 0xFF;
    std::ofstream("codeplugs/4711000042-20260304-120000-2.int.img") << "by hand";
    ASSERT_EQ(RESULT_OK, archive_internal_ee_at(second.data(), NOON, path));
    EXPECT_EQ("codeplugs/4711000042-20260304-120000-3.int.img", path);
    EXPECT_EQ(first, read_whole("codeplugs/4711000042-20260304-120000.int.img"));

    // No codeplug lookup takes an internal EEPROM for a codeplug.
    Bytes codeplug(EXT_EE_SIZE);
    EXPECT_FALSE(find_archived_codeplug(&first[4], codeplug.data(), path));
    EXPECT_EQ(3u, archive_names().size());

    std::filesystem::remove_all(CODEPLUG_ARCHIVE_FOLDER);
    std::ofstream(CODEPLUG_ARCHIVE_FOLDER) << "a file in the folder's place";
    EXPECT_EQ(RESULT_FILE_OPEN_FAILED, archive_internal_ee_at(first.data(), NOON, path));
}

// Which attempt keeps the internal EEPROM it read, by the state the radio
// stored and what the identification found.
TEST(ArchivedInternalEe, IsKeptOnlyByAnAttemptThatFindsTheOriginal)
{
    const Bytes original = radio_internal_ee("4711000042", 5);
    const struct Case {
        const char *what;
        unsigned char state;
        uint8_t appln_found, int_ee_fault;
        bool spoiled;  // the IRB checksum as the upgrade spoils it
        bool kept;
    } cases[] = {
        {"begins the upgrade", STATE_IDLE, 1, 0, false, true},
        {"begins again, cut short before state 1 was stored", STATE_IDLE, 1, 0, true, true},
        {"resumes after the IRB checksum was spoiled", STATE_IRB_SPOILED, 0, 0, true, true},
        {"resumes with FLASH erased", STATE_FLASH_ERASED, 0, 0, true, true},
        {"resumes the conversion, which may be half done", STATE_APPLICATION_IN, 0, 0, true, false},
        {"resumes with the internal EEPROM converted", STATE_INTERNAL_CONVERTED, 0, 0, true, false},
        {"refuses a damaged internal EEPROM", STATE_IDLE, 1, 1, false, false},
        {"finishes or refuses a radio without its old application", STATE_IDLE, 0, 0, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        test_session.begin_radio();
        std::memcpy(internal_ee, original.data(), INTERNAL_EE_SIZE);
        if (c.spoiled) {
            ASSERT_EQ(RESULT_OK, corrupt_irb_csum(test_session.copies));
        }
        radio_data.upgrade_state = c.state;
        radio_data.appln_found = c.appln_found;
        radio_data.int_ee_fault = c.int_ee_fault;
        ASSERT_EQ(RESULT_OK, keep_internal_ee_original(test_session));
        const std::vector<std::string> names = archive_names();
        ASSERT_EQ(c.kept ? 1u : 0u, names.size());
        if (c.kept) {
            EXPECT_EQ(original, read_whole(std::string(CODEPLUG_ARCHIVE_FOLDER) + "/" + names[0]));
        }
    }
}

}  // namespace
