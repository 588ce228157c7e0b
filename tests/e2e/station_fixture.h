// A station on the bench: radiosim processes, one per port, each with its
// control FIFO, holding radios made from profiles (memory files in a scratch
// directory), and mptupg --station on an 80 x 25 terminal in that directory.
#ifndef TESTS_E2E_STATION_FIXTURE_H
#define TESTS_E2E_STATION_FIXTURE_H

#include <memory>
#include <string>
#include <vector>

#include "sim/radio_profile.h"
#include "tests/e2e/radio_memories.h"
#include "tests/support/program_runner.h"
#include "tests/support/pty_process.h"
#include "tests/support/scratch_dir.h"

struct StationPort {
    std::string control;                     // the radio's control FIFO
    std::string memory;                      // the radio's memory file as radiosim has it
    std::unique_ptr<RadiosimProcess> radio;
};

class StationBench {
public:
    StationBench();

    ScratchDir dir;
    Bytes packed;
    std::vector<StationPort> ports;
    std::unique_ptr<PtyProcess> station;
    PtyProcess::Environment environment;  // the station's, beside the test's own

    // A memory file NAME.mem in the directory holding a radio made from profile.
    std::string make_radio(const std::string &name, const RadioProfile &profile);
    // A port whose radiosim holds the radio of memory_file (connected), or none
    // (disconnected: memory_file is then only where a pulled radio is saved).
    void add_port(const std::string &memory_file, bool connected = true, const std::vector<std::string> &extra = {});
    // mptupg --station on every port.
    void start_station(const std::vector<std::string> &options = {});
    // Writes a control word to port i's radiosim.
    void control(size_t i, const std::string &word);

    // The station's row i (0-based): its two lines as the screen shows them.
    std::string row(size_t i) const;
    // Waits until every row in rows has its second line starting with prefix.
    bool wait_rows(const std::vector<size_t> &rows, const std::string &prefix, int timeout_ms);
    // ESC, and the exit status.
    int end_station();
    // Stops port i's radiosim (its memories are saved) and reads the radio back.
    RadioMemories radio_after(size_t i);
};

// A radio's memories from a memory file.
RadioMemories memories_of(const std::string &memory_file);

#endif
