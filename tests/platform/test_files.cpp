// Files, temporary image names and the start-up clean-up, in a scratch directory.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "platform/append_file.h"
#include "platform/files.h"
#include "tests/support/scratch_dir.h"

namespace {

// Runs the file helpers on real files and checks both what they answer and what they leave on
// disk. Each fixture test gets a scratch directory of its own, makes its files by bare name, calls
// the helper and reads the files back. The writers are tried on FIFOs, a folder and a link to a
// device in a forked child with a time limit, which sends the result and errno back through a
// pipe. Standard input and the free-space source belong to the whole process, so the tests that
// change them undo it before they end.
class FilesInScratchDir : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test makes or removes files
    // without a scratch directory.
    void SetUp() override { ASSERT_FALSE(scratch.path().empty()); }

    static void write_file(const std::string &name, const std::string &content)
    {
        std::ofstream(name, std::ios::binary) << content;
    }
    static std::string read_file(const std::string &name)
    {
        std::ifstream in(name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // lstat looks at the name itself, so a symbolic link counts as present even when its target is
    // gone.
    static bool exists(const std::string &name)
    {
        struct stat st {};
        return lstat(name.c_str(), &st) == 0;
    }
    // Cuts the three letters in front and the four characters of the ending: TMP12345.$$$ has 12
    // characters, so 12 - 7 = 5 are taken from position 3, giving 12345. std::stol throws if no
    // digits stand there, so it is only for names made from a number.
    static long number_of(const std::string &temporary)
    {
        return std::stol(temporary.substr(3, temporary.size() - 7));
    }

    ScratchDir scratch;
};

TEST_F(FilesInScratchDir, TemporaryFilesAreNewAndNeverReplaceAFile)
{
    std::string first;
    ASSERT_EQ(make_temporary_file(first), 0);
    EXPECT_TRUE(is_leftover_temporary_name(first.c_str()));
    EXPECT_EQ(first.compare(0, 3, "TMP"), 0);
    EXPECT_EQ(first.substr(first.size() - 4), ".$$$");
    FileStatus st;
    ASSERT_TRUE(file_status(first.c_str(), st));
    EXPECT_EQ(st.size, 0);

    // The names that would come next are taken by files that must survive.
    std::set<std::string> taken;
    // The remainder keeps the number within five digits: after 99998 the names taken are TMP99999,
    // TMP0 and TMP1, each with the ending.
    for (long k = 1; k <= 3; ++k) {
        const std::string name = "TMP" + std::to_string((number_of(first) + k) % 100000) + ".$$$";
        write_file(name, "keep");
        taken.insert(name);
    }
    // The set begins with the first name, so insert also reports a later call that hands that one
    // out again. Five calls against three taken names make the search go past all of them.
    std::set<std::string> made = {first};
    for (int i = 0; i < 5; ++i) {
        std::string name;
        ASSERT_EQ(make_temporary_file(name), 0);
        EXPECT_EQ(taken.count(name), 0u) << name;
        EXPECT_TRUE(made.insert(name).second) << name;
    }
    for (const std::string &name : taken) EXPECT_EQ(read_file(name), "keep");
}

TEST(LeftoverTemporaryName, MatchesTmpUpToFiveCharactersDollarsIgnoringCase)
{
    // The limits are in the table: none and five characters after tmp match, six do not. In
    // tmp.1.$$$ only two characters stand between, so it is the extra dot that rules it out.
    const struct {
        const char *name;
        bool matches;
    } cases[] = {
        {"tmp12345.$$$", true},  {"TMP1.$$$", true},       {"tmp.$$$", true},
        {"Tmp9.$$$", true},      {"tmpAB.$$$", true},      {"tmp123456.$$$", false},
        {"tmp1.$$", false},      {"xtmp1.$$$", false},     {"tmp1.$$$x", false},
        {"tmp1.txt", false},     {"tm1.$$$", false},       {"tmp.1.$$$", false},
        {"", false},             {"orig_ext.img", false},
    };
    for (const auto &c : cases) EXPECT_EQ(is_leftover_temporary_name(c.name), c.matches) << c.name;
}

TEST_F(FilesInScratchDir, CleanUpRemovesOnlyMatchingRegularFiles)
{
    write_file("tmp12345.$$$", "old image");
    write_file("TMP7.$$$", "old image");
    write_file("orig_ext.img", "backup");
    write_file("tmp123456.$$$", "not ours");
    write_file("target.bin", "pointed at");
    ASSERT_EQ(mkdir("tmp1.$$$", 0755), 0);
    ASSERT_EQ(symlink("target.bin", "tmp2.$$$"), 0);

    // Two of the six match and are regular files. The folder and the link have matching names but
    // the wrong kind, and tmp123456.$$$ has one character too many.
    EXPECT_EQ(remove_leftover_temporary_files(), 2);
    EXPECT_FALSE(exists("tmp12345.$$$"));
    EXPECT_FALSE(exists("TMP7.$$$"));
    EXPECT_EQ(read_file("orig_ext.img"), "backup");
    EXPECT_TRUE(exists("tmp123456.$$$"));
    EXPECT_TRUE(exists("tmp1.$$$"));
    EXPECT_TRUE(exists("tmp2.$$$"));
    EXPECT_EQ(read_file("target.bin"), "pointed at");
}

// A program killed while it archived a codeplug leaves the temporary file in
// the archive, alone (before its link) or beside the entry it was linked to.
// Only those go; an entry, even one linked to a temporary name, keeps its
// bytes; and an archive name that is a link to a directory elsewhere is not
// swept through.
TEST_F(FilesInScratchDir, CleanUpOfADirectoryRemovesOnlyItsTemporaryFiles)
{
    ASSERT_EQ(mkdir("archive", 0755), 0);
    write_file("archive/TMP4711.$$$", "codeplug, never linked");
    write_file("archive/0000000001-20260304-102201.img", "customer codeplug");
    ASSERT_EQ(link("archive/0000000001-20260304-102201.img", "archive/TMP815.$$$"), 0);
    ASSERT_EQ(mkdir("archive/TMP9.$$$", 0755), 0);
    write_file("elsewhere.bin", "pointed at");
    ASSERT_EQ(symlink("../elsewhere.bin", "archive/TMP8.$$$"), 0);
    ASSERT_EQ(mkdir("other", 0755), 0);
    write_file("other/TMP1.$$$", "another program's");
    ASSERT_EQ(symlink("other", "linked"), 0);

    EXPECT_EQ(remove_leftover_temporary_files_in("archive"), 2);
    EXPECT_FALSE(exists("archive/TMP4711.$$$"));
    EXPECT_FALSE(exists("archive/TMP815.$$$"));
    EXPECT_EQ(read_file("archive/0000000001-20260304-102201.img"), "customer codeplug");
    EXPECT_TRUE(exists("archive/TMP9.$$$"));
    EXPECT_EQ(read_file("elsewhere.bin"), "pointed at");
    EXPECT_EQ(remove_leftover_temporary_files_in("linked"), 0);
    EXPECT_TRUE(exists("other/TMP1.$$$"));
    EXPECT_EQ(remove_leftover_temporary_files_in("no such directory"), 0);
}

TEST_F(FilesInScratchDir, StatusOpenCloseAndRemove)
{
    write_file("image.bin", std::string(300, 'x'));
    // Access and modification time, each as seconds and nanoseconds. They are set after the file
    // is written, since writing would move the modification time to now, and a fixed value can be
    // compared exactly.
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "image.bin", times, 0), 0);
    FileStatus st;
    ASSERT_TRUE(file_status("image.bin", st));
    EXPECT_EQ(st.size, 300);
    EXPECT_EQ(st.modification_time, 1000000000);
    EXPECT_FALSE(file_status("missing.bin", st));

    int fd = open_file_for_reading("image.bin");
    EXPECT_GE(fd, 3);
    close_file(fd);
    // close_file also changes the caller's variable, to 0, so a closed descriptor's number is not
    // kept for later use.
    EXPECT_EQ(fd, 0);
    EXPECT_EQ(open_file_for_reading("missing.bin"), -1);

    ASSERT_EQ(mkdir("folder", 0755), 0);
    EXPECT_EQ(remove_file("folder"), -1);
    EXPECT_TRUE(exists("folder"));
    EXPECT_EQ(remove_file("image.bin"), 0);
    EXPECT_FALSE(exists("image.bin"));
    EXPECT_EQ(remove_file("image.bin"), -1);
}

// Images, S-record texts and backups are read only from regular files: a FIFO
// of the name would block a plain open until a writer came, and a device or a
// directory is no image. Each is refused at once.
TEST_F(FilesInScratchDir, OnlyRegularFilesAreOpenedForReading)
{
    write_file("image.bin", "S9030000FC\n");
    ASSERT_EQ(mkfifo("pipe.img", 0644), 0);
    ASSERT_EQ(mkdir("folder.img", 0755), 0);
    // Reading follows a link to a regular file, while the writers further down must refuse a link
    // to a device.
    ASSERT_EQ(symlink("image.bin", "link.img"), 0);
    struct Case {
        const char *path;
        bool opens;
    } cases[] = {
        {"image.bin", true}, {"link.img", true}, {"pipe.img", false}, {"folder.img", false}, {"/dev/null", false},
    };
    for (const Case &c : cases) {
        int fd = open_file_for_reading(c.path);
        EXPECT_EQ(fd >= 3, c.opens) << c.path;
        if (fd >= 3) {
            EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "reads of an opened file block as usual";
            close_file(fd);
        }
        FILE *text = open_text_file_for_reading(c.path);
        EXPECT_EQ(text != nullptr, c.opens) << c.path;
        if (text != nullptr) std::fclose(text);
    }
}

// A call made in a child process, so that one that blocks (the open of a FIFO
// waits for its other end for ever) fails the test instead of hanging it.
struct ChildOutcome {
    // False when the call took too long, and also when the pipe, the fork or the child failed;
    // result and error mean something only when it is true.
    bool finished = false;
    int result = 0;
    int error = 0;  // errno after the call
};

// The child makes the call and the parent waits on the pipe for its answer, no longer than
// timeout_ms. What the call does to files stays, but changes to memory are lost with the child.
ChildOutcome call_within(const std::function<int()> &call, int timeout_ms)
{
    int report[2];
    if (pipe(report) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        // Without this, a call that fails and sets no errno would report a value left from before
        // the fork.
        errno = 0;
        // Values in braces are evaluated from left to right, so errno is read after the call has
        // returned.
        const int answer[2] = {call(), errno};
        if (write(report[1], answer, sizeof answer) != static_cast<ssize_t>(sizeof answer)) _exit(1);
        // _exit skips the exit handlers and the flushing of stream buffers that the child has as
        // copies from the test program.
        _exit(0);
    }
    // With the parent's own writing end open, a child that died without an answer would not show
    // as end of file, and poll would wait out the whole time.
    close(report[1]);
    ChildOutcome outcome;
    struct pollfd p {report[0], POLLIN, 0};
    int answer[2];
    // A child that ends without an answer also wakes poll, but read then returns 0 and the outcome
    // stays unfinished.
    if (child > 0 && poll(&p, 1, timeout_ms) == 1 && read(report[0], answer, sizeof answer) == sizeof answer)
        outcome = {true, answer[0], answer[1]};
    close(report[0]);
    if (child > 0) {
        // Sent even after a good answer: until waitpid collects the child its pid cannot go to
        // another process, so the signal reaches nobody else.
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    return outcome;
}

// Gives 0 for a missing path. A link is reported as a link, so one replaced by a regular file
// shows as a change of kind.
mode_t kind_of(const std::string &path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// A file is written only when it is a regular file: the open of a FIFO would
// wait for a reader, writing to one with a reader sends the bytes to another
// program, and replacing a device (as root, /dev/null through a link) breaks
// the machine. Each is refused at once and left as it was.
TEST_F(FilesInScratchDir, OnlyRegularFilesAreOpenedOrReplacedForWriting)
{
    write_file("image.bin", "old");
    ASSERT_EQ(mkfifo("pipe.img", 0644), 0);
    ASSERT_EQ(mkfifo("read.img", 0644), 0);
    // O_NONBLOCK lets this open return although no writer is there, and keeps the read at the end
    // of the test from waiting.
    const int reader = open("read.img", O_RDONLY | O_NONBLOCK);  // the other end, held open
    ASSERT_GE(reader, 0);
    ASSERT_EQ(mkdir("folder.img", 0755), 0);
    ASSERT_EQ(symlink("/dev/null", "null.img"), 0);

    // Each entry brings its function to the same form, 0 for success and anything else for
    // failure, so that one loop can check all four.
    const struct {
        const char *name;
        std::function<int(const char *)> call;
    } writers[] = {
        {"open_file_for_writing", [](const char *p) { return FileHandle(open_file_for_writing(p)).is_open() ? 0 : -1; }},
        {"open_existing_file_for_writing",
         [](const char *p) { return FileHandle(open_existing_file_for_writing(p)).is_open() ? 0 : -1; }},
        {"append_durably", [](const char *p) { return append_durably(p, "", "record\n"); }},
        {"write_file_durably", [](const char *p) { return write_file_durably(p, "new", 3); }},
    };
    for (const auto &writer : writers) {
        for (const char *path : {"pipe.img", "read.img", "folder.img", "null.img"}) {
            SCOPED_TRACE(std::string(writer.name) + " " + path);
            const mode_t kind = kind_of(path);
            const ChildOutcome outcome = call_within([&] { return writer.call(path); }, 2000);
            EXPECT_TRUE(outcome.finished) << "blocked";
            // The result and error of an unfinished call are only the defaults and would add
            // misleading failures.
            if (!outcome.finished) continue;
            EXPECT_NE(outcome.result, 0);
            EXPECT_TRUE(outcome.error == EINVAL || outcome.error == EISDIR || outcome.error == ELOOP) << outcome.error;
            EXPECT_EQ(kind_of(path), kind) << "left as it was";
        }
        SCOPED_TRACE(writer.name);
        // Shows that the refusals come from the kind of file, not from a writer that fails on
        // everything.
        EXPECT_EQ(writer.call("image.bin"), 0) << "a regular file is written";
    }
    char c;
    // read gives 0 when no writer has the FIFO open and -1 when one has but sent nothing; only a
    // positive count means that bytes got through.
    EXPECT_LE(read(reader, &c, 1), 0) << "nothing reached the reader of the FIFO";
    close(reader);
    EXPECT_EQ(std::string(file_error_text(EINVAL)), "not a regular file");
}

// A file of this directory that is a hard link to a file elsewhere: a write
// through its name would change that file too. The opens that write in place
// refuse it before anything changes; the durable write replaces the name
// alone, so the other file keeps what it held.
TEST_F(FilesInScratchDir, AFileWithAnotherNameIsNeverWrittenThroughIt)
{
    ASSERT_EQ(mkdir("elsewhere", 0755), 0);
    write_file("elsewhere/customer.dat", "keep");
    ASSERT_EQ(link("elsewhere/customer.dat", "linked.img"), 0);
    const struct {
        const char *name;
        std::function<int(const char *)> call;
    } in_place[] = {
        {"open_file_for_writing", [](const char *p) { return FileHandle(open_file_for_writing(p)).is_open() ? 0 : -1; }},
        {"open_existing_file_for_writing",
         [](const char *p) { return FileHandle(open_existing_file_for_writing(p)).is_open() ? 0 : -1; }},
        {"append_durably", [](const char *p) { return append_durably(p, "header\n", "record\n"); }},
    };
    for (const auto &writer : in_place) {
        SCOPED_TRACE(writer.name);
        errno = 0;
        EXPECT_NE(writer.call("linked.img"), 0);
        EXPECT_EQ(errno, EMLINK);
        EXPECT_EQ(read_file("elsewhere/customer.dat"), "keep");
    }
    long long size = -1;
    EXPECT_LT(open_for_appending("linked.img", size), 0);
    EXPECT_EQ(errno, EMLINK);

    ASSERT_EQ(write_file_durably("linked.img", "new", 3), 0);
    EXPECT_EQ(read_file("linked.img"), "new");
    EXPECT_EQ(read_file("elsewhere/customer.dat"), "keep");
    EXPECT_EQ(std::string(file_error_text(EMLINK)), "a hard link to a file elsewhere");
    EXPECT_EQ(std::string(file_error_text(ELOOP)), "a symbolic link");
}

TEST_F(FilesInScratchDir, APathIsLookedAtWithoutFollowingALink)
{
    write_file("file.img", "x");
    ASSERT_EQ(link("file.img", "second.img"), 0);
    ASSERT_EQ(mkdir("folder", 0755), 0);
    ASSERT_EQ(mkfifo("pipe", 0644), 0);
    ASSERT_EQ(symlink("folder", "link"), 0);
    const struct {
        const char *path;
        PathKind kind;
        uint64_t links;
    } cases[] = {
        {"none.img", PathKind::none, 0},          {"file.img", PathKind::regular_file, 2},
        {"folder", PathKind::directory, 2},       {"pipe", PathKind::fifo, 1},
        {"link", PathKind::symbolic_link, 1},     {"/dev/null", PathKind::other, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        PathFacts facts;
        ASSERT_TRUE(look_at_path(c.path, facts));
        EXPECT_EQ(facts.kind, c.kind);
        if (c.kind != PathKind::none && c.kind != PathKind::other) {
            EXPECT_EQ(facts.links, c.links);
        }
    }
    EXPECT_TRUE(directory_accepts_new_files_in("folder"));
    EXPECT_FALSE(directory_accepts_new_files_in("none"));
    EXPECT_FALSE(directory_accepts_new_files_in("file.img"));
}

// With stdin closed, open() hands out 0, which the image entries read as "no file".
TEST_F(FilesInScratchDir, ExactSizeReadTakesOnlyAFileOfThatSize)
{
    write_file("exact.img", "ABCDEFGH");
    write_file("short.img", "ABCDEFG");
    write_file("long.img", "ABCDEFGHI");
    ASSERT_EQ(::mkdir("folder.img", 0755), 0);
    ASSERT_EQ(::mkfifo("fifo.img", 0600), 0);
    struct Case {
        const char *path;
        ExactRead expected;
        std::string buffer_after;
    } cases[] = {
        {"exact.img", ExactRead::read, "ABCDEFGH"},
        {"short.img", ExactRead::wrong_size, "--------"},
        {"long.img", ExactRead::wrong_size, "--------"},
        {"missing.img", ExactRead::not_opened, "--------"},
        {"folder.img", ExactRead::not_opened, "--------"},
        {"fifo.img", ExactRead::not_opened, "--------"},  // refused at once, never waited on
    };
    for (const Case &c : cases) {
        // The dashes show whether a refused read touched the buffer: the seven bytes of short.img
        // must not turn up as ABCDEFG-.
        std::string buffer(8, '-');
        EXPECT_EQ(read_exact_size_file(c.path, buffer.data(), buffer.size()), c.expected) << c.path;
        EXPECT_EQ(buffer, c.buffer_after) << c.path;
    }
}

TEST_F(FilesInScratchDir, OpenedFileIsNeverAStandardDescriptor)
{
    write_file("image.bin", "x");
    const int saved_stdin = dup(0);
    ASSERT_GE(saved_stdin, 0);
    // open() hands out the lowest free number, so with 0 closed a plain open would return just
    // that.
    close(0);
    int fd = open_file_for_reading("image.bin");
    // Standard input is put back before the checks, so that a failed one cannot leave it closed
    // for later tests.
    dup2(saved_stdin, 0);
    close(saved_stdin);
    EXPECT_GE(fd, 3);
    char c = 0;
    EXPECT_EQ(read(fd, &c, 1), 1);
    EXPECT_EQ(c, 'x');
    close_file(fd);
}

// The first factor is 64 bits wide, so the whole product is: 5368709120 does not fit in 32 bits.
int64_t five_gigabytes() { return int64_t{5} * 1024 * 1024 * 1024; }

TEST(FreeDiskSpace, ComesFromTheFileSystemOrAReplacedSource)
{
    EXPECT_GT(free_disk_space(), 0);
    set_free_space_source(five_gigabytes);
    EXPECT_EQ(free_disk_space(), five_gigabytes());
    // The source is kept outside this test, so it must not stay at five gigabytes for the tests
    // after it.
    set_free_space_source(nullptr);
}

}  // namespace
