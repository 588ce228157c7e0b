// radiosim's control: words read from a FIFO (--control PATH) that plug the
// simulated radio in, pull it out and switch it off and on, so that a script
// or a test can move radios between the ports of a station as a technician
// would. One word a line:
//   connect         the cable is plugged in: the radio is on, in bootstrap mode
//   connect FILE    the same with the radio whose memories FILE holds (a radio
//                   pulled from another port); FILE is then where they are saved
//   disconnect      the cable is pulled: the radio is off (RAM lost); its
//                   memories are saved to the memory file, when there is one
//   power-cycle     switched off and on again: RAM lost, back in bootstrap mode
// A FIFO rather than signals: a word can carry the radio's file, and any
// number of ports' controls can be told apart by their paths. Each word done is
// answered on standard output with one line: "connected", "disconnected",
// "power-cycled", or "refused: <why>".
#ifndef SIM_RADIOSIM_CONTROL_H
#define SIM_RADIOSIM_CONTROL_H

#include <string>

enum class SimControlWord { none, connect, disconnect, power_cycle, unknown };

struct SimControlCommand {
    SimControlWord word = SimControlWord::none;
    std::string file;  // connect FILE
};

// One line of the control (without its newline); blank lines are none.
SimControlCommand parse_control_line(const std::string &line);

class SimRadio;

// Runs the radio's control until SIGINT, SIGTERM or SIGHUP (blocked by the
// caller): reads control_path's words and carries them out on radio.
// memory_file: where disconnect saves the memories ("" none); connect FILE
// replaces it. Returns the signal's number, or 0 when the control could not be
// opened (the reason on stderr). A FIFO the control made itself (the path did
// not exist) is removed at the end; anything else at the path that is not a
// FIFO is refused and left as it is.
int run_radio_control(const std::string &control_path, SimRadio &radio, std::string &memory_file);

#endif
