// The radiosim program: the path on its first line, a radio behind it, its
// memories and transcript saved when it is stopped.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/sim_memory.h"
#include "tests/sim/pc_line.h"
#include "tests/support/scratch_dir.h"

extern char **environ;

namespace {

const std::string RADIOSIM = std::string(MPT_BINARY_DIR) + "/radiosim";

class Radiosim {
public:
    explicit Radiosim(std::vector<std::string> args)
    {
        args.insert(args.begin(), RADIOSIM);
        std::vector<char *> argv;
        for (auto &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (posix_spawn(&pid_, RADIOSIM.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        stdout_ = out[0];
    }
    ~Radiosim()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (stdout_ >= 0) close(stdout_);
    }
    // The first line of its output, waiting up to timeout_ms.
    std::string first_line(int timeout_ms)
    {
        std::string line;
        char c;
        struct pollfd p {stdout_, POLLIN, 0};
        while (poll(&p, 1, timeout_ms) > 0 && read(stdout_, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    int stop_and_wait(int sig)
    {
        if (sig) kill(pid_, sig);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int stdout_ = -1;
};

TEST(Radiosim, ServesARadioAndSavesItsMemoriesAndTranscriptOnSigterm)
{
    ScratchDir dir;
    Radiosim sim({"--memory", dir.file("radio.mem"), "--transcript", dir.file("wire.txt")});
    const std::string path = sim.first_line(5000);
    ASSERT_FALSE(path.empty());
    {
        PcLine pc(path, 4114);
        ASSERT_TRUE(pc.ok());
        pc.send({0xFF});
        pc.send({0x31, 0x32});
        EXPECT_EQ((std::vector<uint8_t>{0xA2, 0x32}), pc.receive(2, 1000));
    }
    EXPECT_EQ(0, sim.stop_and_wait(SIGTERM));

    std::ifstream memory(dir.file("radio.mem"), std::ios::binary | std::ios::ate);
    EXPECT_EQ(static_cast<std::streamoff>(SIM_MEMORY_FILE_SIZE), static_cast<std::streamoff>(memory.tellg()));
    std::ifstream wire(dir.file("wire.txt"));
    std::stringstream text;
    text << wire.rdbuf();
    EXPECT_EQ("> 4114 FF\n> 4114 31\n> 4114 32\n< 4114 A2\n< 4114 32\n", text.str());
}

TEST(Radiosim, UsageErrorsAreReportedWithStatus2)
{
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--fault", "bogus=1"}, {"--memory"}, {"--speed", "9600"}}) {
        Radiosim sim(args);
        EXPECT_EQ(2, sim.stop_and_wait(0)) << args[0];
    }
}

}  // namespace
