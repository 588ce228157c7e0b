// The archive of original codeplugs, codeplugs/ in a scratch directory: the
// names made from the serial number, a second codeplug of the same second,
// the same codeplug archived twice, and which file is found for a radio.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codeplug/memory_copies.h"
#include "core/result_codes.h"
#include "tests/support/scratch_dir.h"
#include "upgrade/codeplug_archive.h"

namespace {

using Bytes = std::vector<unsigned char>;
constexpr size_t IDENTITY_OFFSET = 4;
constexpr size_t IDENTITY_LENGTH = 22;
const std::time_t NOON = [] {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 4;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    return std::mktime(&t);
}();

// A codeplug of the radio with this identity; seed varies the rest.
Bytes codeplug(const std::string &identity, unsigned char seed)
{
    Bytes bytes(EXT_EE_SIZE);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 13 + seed);
    std::memcpy(&bytes[IDENTITY_OFFSET], identity.data(), IDENTITY_LENGTH);
    return bytes;
}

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

const std::string RADIO = "4711000042QX4MJ08D6A00";
const std::string OTHER = "5550001234QX4MJ08D6A00";

TEST(ArchiveSerialText, KeepsNameCharactersAndWritesEveryOtherByteInHex)
{
    const struct {
        std::string serial;
        std::string text;
    } cases[] = {
        {"4711000042", "4711000042"},
        {"AB-12_cd90", "AB-12_cd90"},
        {"12 45/../x", "12_2045_2F_2E_2E_2Fx"},
        {std::string("\0\xFF" "abcdefgh", 10), "_00_FFabcdefgh"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = archive_serial_text(reinterpret_cast<const unsigned char *>(c.serial.data()));
        EXPECT_EQ(c.text, text);
        EXPECT_EQ(std::string::npos, text.find_first_of("/. "));
    }
}

TEST(CodeplugArchive, KeepsEachOriginalOnceUnderItsSerialAndTime)
{
    ScratchDir dir;
    const Bytes first = codeplug(RADIO, 1);
    std::string path;
    ASSERT_EQ(RESULT_OK, archive_codeplug_at(first.data(), NOON, path));
    EXPECT_EQ("codeplugs/4711000042-20260304-120000.img", path);
    EXPECT_EQ(first, read_whole(path));

    // The same bytes again: already kept, nothing new.
    ASSERT_EQ(RESULT_OK, archive_codeplug_at(first.data(), NOON + 60, path));
    EXPECT_EQ("codeplugs/4711000042-20260304-120000.img", path);

    // Others in the same second take the next free number; no file is replaced.
    const Bytes second = codeplug(RADIO, 2);
    ASSERT_EQ(RESULT_OK, archive_codeplug_at(second.data(), NOON, path));
    EXPECT_EQ("codeplugs/4711000042-20260304-120000-2.img", path);
    std::ofstream("codeplugs/4711000042-20260304-120000-3.img") << "not a codeplug";
    const Bytes third = codeplug(RADIO, 3);
    ASSERT_EQ(RESULT_OK, archive_codeplug_at(third.data(), NOON, path));
    EXPECT_EQ("codeplugs/4711000042-20260304-120000-4.img", path);
    EXPECT_EQ(first, read_whole("codeplugs/4711000042-20260304-120000.img"));
    EXPECT_EQ(second, read_whole("codeplugs/4711000042-20260304-120000-2.img"));
    const std::string by_hand = "not a codeplug";
    EXPECT_EQ(Bytes(by_hand.begin(), by_hand.end()), read_whole("codeplugs/4711000042-20260304-120000-3.img"));

    // Another radio's goes under its own serial number.
    ASSERT_EQ(RESULT_OK, archive_codeplug_at(codeplug(OTHER, 1).data(), NOON, path));
    EXPECT_EQ("codeplugs/5550001234-20260304-120000.img", path);
    EXPECT_EQ(5u, archive_names().size());
}

TEST(CodeplugArchive, FindsTheNewestOriginalOfTheRadioThatFits)
{
    ScratchDir dir;
    Bytes found(EXT_EE_SIZE);
    std::string path;
    EXPECT_FALSE(find_archived_codeplug(reinterpret_cast<const unsigned char *>(RADIO.data()), found.data(), path));

    const Bytes older = codeplug(RADIO, 1), newer = codeplug(RADIO, 2);
    ASSERT_EQ(RESULT_OK, archive_codeplug_at(older.data(), NOON - 86400, path));
    ASSERT_EQ(RESULT_OK, archive_codeplug_at(newer.data(), NOON, path));
    ASSERT_EQ(RESULT_OK, archive_codeplug_at(codeplug(OTHER, 3).data(), NOON + 3600, path));
    // A file under the radio's serial, newest of all, but another radio's
    // identity inside (renamed by hand): not this radio's.
    std::filesystem::copy_file("codeplugs/5550001234-20260304-130000.img", "codeplugs/4711000042-20260304-140000.img");

    const auto *identity = reinterpret_cast<const unsigned char *>(RADIO.data());
    ASSERT_TRUE(find_archived_codeplug(identity, found.data(), path));
    EXPECT_EQ("codeplugs/4711000042-20260304-120000.img", path);
    EXPECT_EQ(newer, found);
    // Asked newest first, the first that fits wins.
    const auto is_older = [&](const unsigned char *candidate) {
        return std::memcmp(candidate, older.data(), EXT_EE_SIZE) == 0;
    };
    ASSERT_TRUE(find_archived_codeplug(identity, found.data(), path, is_older));
    EXPECT_EQ(older, found);
    EXPECT_FALSE(find_archived_codeplug(identity, found.data(), path, [](const unsigned char *) { return false; }));
}

TEST(CodeplugArchive, AFolderThatCannotBeMadeGives206)
{
    ScratchDir dir;
    std::ofstream(CODEPLUG_ARCHIVE_FOLDER) << "a file in the folder's place";
    std::string path;
    EXPECT_EQ(RESULT_FILE_OPEN_FAILED, archive_codeplug_at(codeplug(RADIO, 1).data(), NOON, path));
}

}  // namespace
