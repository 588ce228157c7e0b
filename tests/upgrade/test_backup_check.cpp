// The check for a backup codeplug on disk: which files are ignored, which are
// this radio's, and the operator's answer for another radio's, asked through
// the attempt's observer.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codeplug/memory_copies.h"
#include "core/result_codes.h"
#include "sim/internal_ee_builder.h"
#include "tests/support/recording_observer.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_session.h"
#include "upgrade/codeplug_archive.h"
#include "upgrade/identification.h"
#include "upgrade/state_machine.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t IDENTITY_OFFSET = 4;  // in the file, as in the codeplug header
constexpr size_t IDENTITY_LENGTH = 22;

int open_descriptors()
{
    int count = 0;
    if (DIR *dir = opendir("/proc/self/fd")) {
        while (readdir(dir)) ++count;
        closedir(dir);
    }
    return count;
}

class BackupCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_session.observer = &observer;
        ASSERT_FALSE(scratch.path().empty());
        InternalEeProfile profile;
        profile.serial_number = "427TQX0019";
        profile.model_type = 12;
        Bytes image;
        ASSERT_EQ(build_internal_ee(profile, image), "");
        std::memcpy(internal_ee, image.data(), INTERNAL_EE_SIZE);
        std::memset(orig_ext_ee, 0x5A, EXT_EE_SIZE);
        radio_data.upgrade_state = STATE_IDLE;
    }

    // A codeplug of size bytes whose identity is this radio's, with the
    // characters from position at of the identity replaced by text.
    Bytes backup(size_t size, size_t at = 0, const std::string &text = "")
    {
        Bytes file(size);
        for (size_t i = 0; i < size; ++i) file[i] = static_cast<uint8_t>(i * 7 + 1);
        std::memcpy(&file[IDENTITY_OFFSET], &internal_ee[4], IDENTITY_LENGTH);
        std::memcpy(&file[IDENTITY_OFFSET + at], text.data(), text.size());
        return file;
    }
    void write(const Bytes &file)
    {
        std::ofstream(BACKUP_CODEPLUG_FILE, std::ios::binary).write(reinterpret_cast<const char *>(file.data()), file.size());
    }
    Bytes loaded() const { return Bytes(orig_ext_ee, orig_ext_ee + EXT_EE_SIZE); }
    static Bytes read_file(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The codeplugs in the archive.
    static std::vector<Bytes> archived()
    {
        std::vector<Bytes> files;
        std::error_code error;
        for (const auto &entry : std::filesystem::directory_iterator(CODEPLUG_ARCHIVE_FOLDER, error))
            files.push_back(read_file(entry.path().string()));
        return files;
    }

    void TearDown() override { test_session.observer = nullptr; }

    RecordingObserver observer;
    ScratchDir scratch;
};

TEST_F(BackupCheck, AMissingFileOrOneOfAnotherSizeIsIgnored)
{
    const Bytes untouched(EXT_EE_SIZE, 0x5A);
    EXPECT_EQ(check_for_ext_cp_image(test_session), RESULT_OK);
    EXPECT_EQ(loaded(), untouched);
    for (size_t size : {size_t{8191}, size_t{8193}, size_t{0}}) {
        SCOPED_TRACE(size);
        write(backup(size < 26 ? 26 : size, 0, "OTHERRADIO"));
        if (size == 0) write({});
        const int descriptors = open_descriptors();
        EXPECT_EQ(check_for_ext_cp_image(test_session), RESULT_OK);
        EXPECT_EQ(open_descriptors(), descriptors) << "the file is closed again";
        EXPECT_EQ(loaded(), untouched);
    }
    EXPECT_TRUE(observer.questions.empty()) << "no question";
}

TEST_F(BackupCheck, ThisRadiosBackupIsLoadedWithoutAQuestion)
{
    radio_data.upgrade_state = STATE_INTERNAL_CONVERTED;  // the backup is this upgrade's
    const Bytes file = backup(EXT_EE_SIZE);
    write(file);
    const int descriptors = open_descriptors();
    EXPECT_EQ(check_for_ext_cp_image(test_session), RESULT_OK);
    EXPECT_EQ(open_descriptors(), descriptors);
    EXPECT_EQ(loaded(), file);
    EXPECT_EQ(read_file(BACKUP_CODEPLUG_FILE), file);
    EXPECT_TRUE(archived().empty());
    EXPECT_TRUE(observer.questions.empty());
}

// Found before the upgrade reached state 4, where its backup is written, this
// radio's backup is an earlier upgrade's: archived, and gone from where the
// codeplug phase would take it.
TEST_F(BackupCheck, ThisRadiosBackupBeforeState4IsArchivedAndSetAside)
{
    for (uint8_t state : {STATE_IDLE, STATE_IRB_SPOILED, STATE_APPLICATION_IN}) {
        SCOPED_TRACE(static_cast<int>(state));
        std::filesystem::remove_all(CODEPLUG_ARCHIVE_FOLDER);
        radio_data.upgrade_state = state;
        const Bytes file = backup(EXT_EE_SIZE);
        write(file);
        EXPECT_EQ(check_for_ext_cp_image(test_session), RESULT_OK);
        EXPECT_FALSE(std::filesystem::exists(BACKUP_CODEPLUG_FILE));
        ASSERT_EQ(archived().size(), 1u);
        EXPECT_EQ(archived()[0], file);
        EXPECT_TRUE(observer.questions.empty());
    }
}

TEST_F(BackupCheck, AnotherRadiosBackupAsksTheOperatorNamingThatRadio)
{
    struct Case {
        const char *what;
        size_t at;
        std::string text;
        Answer answer;
        int result;
    };
    const Case cases[] = {
        {"another serial number, go on", 0, "518TQX0020", Answer::go_on, RESULT_OK},
        {"another serial number, declined", 0, "518TQX0020", Answer::decline, RESULT_OPERATOR_DECLINED},
        {"only the model number differs, go on", 10, "QX4MI11H7A00", Answer::go_on, RESULT_OK},
        {"only the model number's last character differs, declined", 21, "1", Answer::decline,
         RESULT_OPERATOR_DECLINED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        observer.questions.clear();
        observer.answers = {c.answer};
        std::filesystem::remove_all(CODEPLUG_ARCHIVE_FOLDER);
        const Bytes file = backup(EXT_EE_SIZE, c.at, c.text);
        write(file);
        EXPECT_EQ(check_for_ext_cp_image(test_session), c.result);
        ASSERT_EQ(observer.questions.size(), 1u);
        EXPECT_EQ(observer.questions[0].kind, QuestionKind::other_radios_backup);
        // The file's serial number, whichever part differs.
        EXPECT_EQ(observer.questions[0].serial, std::string(file.begin() + 4, file.begin() + 14));
        // Read in any case: if the operator goes on, the upgrade replaces it.
        EXPECT_EQ(loaded(), file);
        // Given up, it is archived first; kept, it stays where it is only.
        EXPECT_EQ(read_file(BACKUP_CODEPLUG_FILE), file);
        const std::vector<Bytes> kept = archived();
        if (c.result == RESULT_OK) {
            EXPECT_FALSE(std::find(kept.begin(), kept.end(), file) == kept.end()) << "not archived";
        } else {
            EXPECT_TRUE(std::find(kept.begin(), kept.end(), file) == kept.end()) << "archived without a yes";
        }
    }
}

}  // namespace
