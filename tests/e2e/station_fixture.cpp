/*
 * Builds a simulated service station for tests and drives it from outside, through files, FIFOs
 * and a terminal. A radio made from a profile becomes a memory file, a radiosim process serves
 * that file on a pseudo-terminal, and mptupg is given those terminals in port order. Ports must
 * therefore be added before the station starts, and the index of a port is also its row on the
 * screen.
 */
#include "tests/e2e/station_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "sim/sim_radio.h"

namespace {

const std::string BIN = MPT_BINARY_DIR;
constexpr int EXIT_TIMEOUT_MS = 20000;

}  // namespace

StationBench::StationBench()
{
    const std::string command = BIN + "/mkimage --pattern -o " + dir.file("mpt_stg4.img") + " >/dev/null";
    EXPECT_EQ(0, std::system(command.c_str()));
    std::ifstream in(dir.file("mpt_stg4.img"), std::ios::binary);
    // A failed mkimage is only recorded as a test failure, so packed may be left empty here.
    packed.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string StationBench::make_radio(const std::string &name, const RadioProfile &profile)
{
    SimRadio radio;
    EXPECT_EQ("", apply_radio_profile(profile, radio));
    const std::string path = dir.file(name + ".mem");
    EXPECT_TRUE(radio.save_memory_file(path));
    return path;
}

void StationBench::add_port(const std::string &memory_file, bool connected, const std::vector<std::string> &extra)
{
    StationPort port;
    port.control = dir.file("control" + std::to_string(ports.size() + 1));
    port.memory = memory_file;
    std::vector<std::string> args = {"--memory", memory_file, "--control", port.control, "--power-cycle-after", "0"};
    if (!connected) args.push_back("--disconnected");
    args.insert(args.end(), extra.begin(), extra.end());
    port.radio = std::make_unique<RadiosimProcess>(BIN + "/radiosim", args, dir.path());
    // On failure this returns before the push, so the port is not added and later ports take its
    // index and control FIFO name.
    ASSERT_FALSE(port.radio->slave_path().empty());
    ports.push_back(std::move(port));
}

void StationBench::start_station(const std::vector<std::string> &options)
{
    std::vector<std::string> args = {"--station"};
    args.insert(args.end(), options.begin(), options.end());
    for (const StationPort &port : ports) args.push_back(port.radio->slave_path());
    station = std::make_unique<PtyProcess>(BIN + "/mptupg", args, dir.path(), environment);
    ASSERT_TRUE(station->started());
}

void StationBench::control(size_t i, const std::string &word)
{
    // The FIFO is made by radiosim as it starts; it is open for reading by then.
    for (int tries = 0; tries < 500; ++tries) {
        // With O_NONBLOCK, opening a FIFO that has no reader fails at once instead of blocking, so
        // the loop can retry every 10 ms, for about 5 seconds.
        const int fd = ::open(ports[i].control.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            const std::string line = word + "\n";
            EXPECT_EQ(static_cast<ssize_t>(line.size()), ::write(fd, line.data(), line.size()));
            ::close(fd);
            return;
        }
        usleep(10000);
    }
    ADD_FAILURE() << "control FIFO " << ports[i].control << " did not open";
}

std::string StationBench::row(size_t i) const
{
    const int first = 4 + static_cast<int>(i) * 2;
    return station->screen.row_text(first) + "\n" + station->screen.row_text(first + 1);
}

bool StationBench::wait_rows(const std::vector<size_t> &rows, const std::string &prefix, int timeout_ms)
{
    return station->wait_until(
        [&](const VtScreen &screen) {
            // The prefix is compared from the fourth character of the port's second line; the
            // first three are skipped.
            for (const size_t i : rows)
                if (screen.row_text(5 + static_cast<int>(i) * 2).compare(3, prefix.size(), prefix) != 0) return false;
            return true;
        },
        timeout_ms);
}

int StationBench::end_station()
{
    station->send("\x1b");
    return station->wait_exit(EXIT_TIMEOUT_MS);
}

RadioMemories StationBench::radio_after(size_t i)
{
    // Stopping comes first because radiosim saves the memories as it stops; read earlier, the file
    // could hold older contents.
    ports[i].radio->stop();
    return memories_of(ports[i].memory);
}

RadioMemories memories_of(const std::string &memory_file)
{
    SimRadio radio;
    EXPECT_TRUE(radio.load_memory_file(memory_file)) << memory_file;
    return read_memories(radio);
}
