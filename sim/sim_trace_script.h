// A wire trace (the file mptupg and mptcmd write with MPTUPG_TRACE or --trace)
// read back as the radio's side of a conversation, for radiosim --replay: what
// the PC sent, in order, and what the radio answered and how long after.
//
// Only the lines of bytes count:
//   <t> > <speed> [<words>] <HEX>     the PC sent these bytes
//   <t> < <speed> [<words>] <HEX>     the radio's answer, as the PC received it
//   <t> = <speed> echoed <n> <HEX>    n bytes sent one at a time, each echoed
// Comments, the program's marks, time-outs (the radio said nothing: the next
// line of bytes is the PC's again), port opens and closes, and "discarded"
// lines (bytes already on a < line) carry no bytes of the line.
//
// How long the radio took: the time of a < line less the time the PC's last
// byte before it left the line (the time of its > line and the wire time of
// its bytes, 10 bits each; for an echoed run, an echo each way per byte).
// Times in a trace are when the PC saw the bytes, so a reply appears a little
// later than the radio sent it; a reply the PC waited for in vain keeps its
// delay, and the replay gives it as late as the field radio did.
#ifndef SIM_SIM_TRACE_SCRIPT_H
#define SIM_SIM_TRACE_SCRIPT_H

#include <cstdint>
#include <string>
#include <vector>

struct TraceStep {
    bool from_pc = true;
    long speed = 0;               // bits/s of the line
    std::vector<uint8_t> bytes;
    int64_t delay_us = 0;         // radio's steps: after the PC's last byte before them
    size_t line = 0;              // line number in the trace, from 1
    size_t first_byte = 0;        // where its bytes begin among those of the line
};

struct TraceScript {
    std::vector<TraceStep> steps;
    std::string problem;  // why the text is no trace; empty: it is one
};

TraceScript read_trace_script(const std::string &text);

// The line of the trace as a report shows it: its number and its first words.
std::string trace_line_excerpt(const std::string &text, size_t line);

#endif
