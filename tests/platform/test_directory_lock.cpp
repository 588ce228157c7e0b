// One mptupg per directory: the lock file, who holds it, and the files of that
// name that must neither hang the program nor be written to.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/directory_lock.h"
#include "tests/support/scratch_dir.h"

namespace {

constexpr uid_t NOBODY = 65534;

std::string contents(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A program that holds the lock file with flock and has written nothing into
// it yet; killed with the object.
class BareFlockHolder {
public:
    explicit BareFlockHolder(const char *path)
    {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            const int fd = open(path, O_RDWR | O_CREAT, 0644);
            if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
            if (write(ready[1], "k", 1) != 1) _exit(2);
            pause();
            _exit(0);
        }
        close(ready[1]);
        char k = 0;
        ok_ = read(ready[0], &k, 1) == 1;
        close(ready[0]);
    }
    ~BareFlockHolder() { stop(); }
    bool ok() const { return ok_; }
    pid_t pid() const { return pid_; }
    void stop()
    {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool ok_ = false;
};

TEST(DirectoryLock, TheHolderWritesItsPidAndTheNextIsRefusedWithIt)
{
    ScratchDir dir;
    {
        DirectoryLock first;
        ASSERT_EQ(DirectoryLockStatus::held, first.status());
        EXPECT_EQ(std::to_string(getpid()) + "\n", contents(dir.file(DIRECTORY_LOCK_FILE)));
        DirectoryLock second;
        EXPECT_EQ(DirectoryLockStatus::busy, second.status());
        EXPECT_EQ(static_cast<long>(getpid()), second.holder_pid());
    }
    DirectoryLock after;
    EXPECT_EQ(DirectoryLockStatus::held, after.status()) << "let go with the object; the file stays";
}

// A holder killed, or one that has not written its pid yet: the kernel tells
// who holds the lock, and lets it go when the holder dies.
TEST(DirectoryLock, AHolderThatWroteNoPidIsFoundAndAKilledOneLeavesNoLock)
{
    ScratchDir dir;
    {
        std::ofstream stale(dir.file(DIRECTORY_LOCK_FILE));
        stale << "999999999\n";  // left by an earlier run
    }
    BareFlockHolder holder(DIRECTORY_LOCK_FILE);
    ASSERT_TRUE(holder.ok());
    {
        std::ofstream emptied(dir.file(DIRECTORY_LOCK_FILE));  // the holder has not written its pid yet
    }
    DirectoryLock refused;
    EXPECT_EQ(DirectoryLockStatus::busy, refused.status());
    EXPECT_EQ(static_cast<long>(holder.pid()), refused.holder_pid());
    holder.stop();
    DirectoryLock taken;
    EXPECT_EQ(DirectoryLockStatus::held, taken.status());
}

TEST(DirectoryLock, ALockFileThatIsNoRegularFileIsRefusedWithoutWaitingOrWriting)
{
    const struct { const char *what; int (*make)(const char *); int error; } cases[] = {
        {"a symbolic link", [](const char *path) { return symlink("elsewhere", path); }, ELOOP},
        {"a directory", [](const char *path) { return mkdir(path, 0755); }, EISDIR},
        {"a FIFO", [](const char *path) { return mkfifo(path, 0644); }, EINVAL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        ASSERT_EQ(0, c.make(DIRECTORY_LOCK_FILE));
        DirectoryLock lock;
        EXPECT_EQ(DirectoryLockStatus::failed, lock.status());
        EXPECT_EQ(c.error, lock.error());
        struct stat st {};
        EXPECT_NE(0, lstat(dir.file("elsewhere").c_str(), &st)) << "the link's target is not made";
    }
}

// mptupg.lck made a second name of a file elsewhere: the pid never goes into
// that file. The lock file is replaced by one of its own, and the directory
// stays held both for a program that opens the new file and for one that had
// the old one open already.
TEST(DirectoryLock, ALockFileWithAnotherNameIsReplacedAndTheOtherFileKeptAsItWas)
{
    ScratchDir dir;
    {
        std::ofstream(dir.file("customer.dat")) << "keep";
    }
    ASSERT_EQ(0, link(dir.file("customer.dat").c_str(), DIRECTORY_LOCK_FILE));
    const int opened_before = open(DIRECTORY_LOCK_FILE, O_RDONLY);
    ASSERT_GE(opened_before, 0);
    {
        DirectoryLock lock;
        ASSERT_EQ(DirectoryLockStatus::held, lock.status());
        EXPECT_EQ("keep", contents(dir.file("customer.dat")));
        struct stat st {};
        ASSERT_EQ(0, lstat(DIRECTORY_LOCK_FILE, &st));
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(1u, st.st_nlink);
        EXPECT_EQ(std::to_string(getpid()) + "\n", contents(dir.file(DIRECTORY_LOCK_FILE)));
        DirectoryLock second;
        EXPECT_EQ(DirectoryLockStatus::busy, second.status());
        EXPECT_EQ(-1, flock(opened_before, LOCK_EX | LOCK_NB)) << "the old file is held too";
        EXPECT_EQ(EWOULDBLOCK, errno);
    }
    close(opened_before);
    DirectoryLock after;
    EXPECT_EQ(DirectoryLockStatus::held, after.status());
    EXPECT_EQ("keep", contents(dir.file("customer.dat")));
}

// A directory nobody may write to: no lock file can be made, and none is
// needed, since no codeplug file can be made there either. A lock file left
// there still locks, read-only.
TEST(DirectoryLock, ADirectoryThatCannotBeWrittenToGoesOnUnlockedOrLocksReadOnly)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    ScratchDir dir;
    ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
    auto as_nobody = [&dir]() {
        const pid_t child = fork();
        if (child == 0) {
            if (setgid(NOBODY) != 0 || setuid(NOBODY) != 0 || chdir(dir.path().c_str()) != 0) _exit(100);
            const DirectoryLock lock;
            _exit(static_cast<int>(lock.status()));
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(static_cast<int>(DirectoryLockStatus::not_writable), as_nobody());
    EXPECT_NE(0, access(dir.file(DIRECTORY_LOCK_FILE).c_str(), F_OK));

    {
        const DirectoryLock ours;
        ASSERT_EQ(DirectoryLockStatus::held, ours.status());
        EXPECT_EQ(static_cast<int>(DirectoryLockStatus::busy), as_nobody());
    }
    EXPECT_EQ(static_cast<int>(DirectoryLockStatus::held), as_nobody());
}

}  // namespace
