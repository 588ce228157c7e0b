// A wire trace read back as a support engineer's tool would: the bytes of its
// >, < and = lines, in order, with their direction and speed, and every line
// without its time stamp. The bytes compare with the simulated radio's
// transcript, so a test sees that the trace gives back what was on the line.
#ifndef TESTS_SUPPORT_WIRE_TRACE_H
#define TESTS_SUPPORT_WIRE_TRACE_H

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

struct TracedByte {
    bool from_pc;
    int byte;
    long speed;
    bool operator==(const TracedByte &o) const { return from_pc == o.from_pc && byte == o.byte && speed == o.speed; }
};

inline std::ostream &operator<<(std::ostream &out, const TracedByte &b)
{
    return out << (b.from_pc ? "> " : "< ") << b.speed << " " << b.byte;
}

struct WireTrace {
    std::vector<TracedByte> bytes;
    std::vector<std::string> lines;  // every line but the comments, without its time
    bool times_grow = true;          // each line's time at or after the one before
    bool well_formed = true;         // every time and every byte field reads as such
    size_t size = 0;                 // of the file, in bytes

    // The first line after `from` that begins with `start`; its index, or npos.
    size_t find(const std::string &start, size_t from = 0) const
    {
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i].compare(0, start.size(), start) == 0) return i;
        return std::string::npos;
    }
    bool has(const std::string &start) const { return find(start) != std::string::npos; }
};

inline bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

inline WireTrace read_wire_trace(const std::string &path)
{
    WireTrace trace;
    std::ifstream in(path);
    double last_time = -1;
    for (std::string line; std::getline(in, line);) {
        trace.size += line.size() + 1;
        if (line.empty() || line[0] == '#') continue;
        const size_t space = line.find(' ');
        const std::string time = line.substr(0, space);
        const size_t point = time.find('.');
        if (space == std::string::npos || point == std::string::npos || time.size() - point != 7) {
            trace.well_formed = false;
            continue;
        }
        const double t = std::stod(time);
        if (t < last_time) trace.times_grow = false;
        last_time = t;
        const std::string rest = line.substr(space + 1);
        trace.lines.push_back(rest);
        std::istringstream fields(rest);
        std::string direction, speed;
        fields >> direction >> speed;
        if (direction != ">" && direction != "<" && direction != "=") continue;
        const std::string hex = rest.substr(rest.rfind(' ') + 1);
        if (hex.empty() || hex.size() % 2 != 0) trace.well_formed = false;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) {
            if (!hex_digit(hex[i]) || !hex_digit(hex[i + 1])) {
                trace.well_formed = false;
                break;
            }
            const int byte = std::stoi(hex.substr(i, 2), nullptr, 16);
            const long bits = std::stol(speed);
            if (direction == "=") {
                trace.bytes.push_back({true, byte, bits});
                trace.bytes.push_back({false, byte, bits});
            } else {
                trace.bytes.push_back({direction == ">", byte, bits});
            }
        }
    }
    return trace;
}

#endif
