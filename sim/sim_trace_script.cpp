#include "sim/sim_trace_script.h"

#include <cstdlib>
#include <sstream>

namespace {

constexpr int64_t US_PER_S = 1000000;
constexpr int64_t BITS_PER_CHARACTER = 10;
constexpr size_t EXCERPT_CHARACTERS = 100;

int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool parse_hex(const std::string &hex, std::vector<uint8_t> &bytes)
{
    if (hex.empty() || hex.size() % 2 != 0) return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = hex_value(hex[i]);
        const int low = hex_value(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return true;
}

// "12.345678": microseconds; -1 when it is no time.
int64_t parse_time(const std::string &field)
{
    const size_t point = field.find('.');
    if (point == std::string::npos || point == 0 || field.size() - point != 7) return -1;
    char *end = nullptr;
    const long long seconds = std::strtoll(field.c_str(), &end, 10);
    if (end != field.c_str() + point) return -1;
    const long long micro = std::strtoll(field.c_str() + point + 1, &end, 10);
    if (*end != '\0') return -1;
    return seconds * US_PER_S + micro;
}

int64_t wire_time_us(size_t characters, long speed)
{
    return speed > 0 ? static_cast<int64_t>(characters) * BITS_PER_CHARACTER * US_PER_S / speed : 0;
}

}  // namespace

TraceScript read_trace_script(const std::string &text)
{
    TraceScript script;
    std::istringstream in(text);
    int64_t pc_done_us = 0;  // when the PC's last byte had left the line
    size_t number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string time, direction, speed_text;
        fields >> time >> direction >> speed_text;
        if (direction != ">" && direction != "<" && direction != "=") continue;
        const int64_t us = parse_time(time);
        char *end = nullptr;
        const long speed = std::strtol(speed_text.c_str(), &end, 10);
        TraceStep step;
        step.line = number;
        step.speed = speed;
        step.from_pc = direction != "<";
        const std::string hex = line.substr(line.rfind(' ') + 1);
        if (us < 0 || speed <= 0 || *end != '\0' || !parse_hex(hex, step.bytes)) {
            script.problem = "line " + std::to_string(number) + " is no line of a wire trace";
            script.steps.clear();
            return script;
        }
        if (direction == "=") {
            // Each byte went out and came straight back before the next.
            for (size_t k = 0; k < step.bytes.size(); ++k) {
                script.steps.push_back({true, speed, {step.bytes[k]}, 0, number, k});
                script.steps.push_back({false, speed, {step.bytes[k]}, 0, number, k});
            }
            pc_done_us = us + wire_time_us(2 * step.bytes.size(), speed);
        } else if (step.from_pc) {
            pc_done_us = us + wire_time_us(step.bytes.size(), speed);
            script.steps.push_back(std::move(step));
        } else {
            step.delay_us = us > pc_done_us ? us - pc_done_us : 0;
            pc_done_us = us > pc_done_us ? us : pc_done_us;  // the next answer counts from this one
            script.steps.push_back(std::move(step));
        }
    }
    if (script.steps.empty() && script.problem.empty()) script.problem = "it holds no bytes of the line";
    return script;
}

std::string trace_line_excerpt(const std::string &text, size_t line)
{
    size_t at = 0;
    for (size_t n = 1; n < line && at != std::string::npos; ++n) {
        at = text.find('\n', at);
        if (at != std::string::npos) ++at;
    }
    if (at == std::string::npos) return "line " + std::to_string(line);
    std::string words = text.substr(at, text.find('\n', at) - at);
    if (words.size() > EXCERPT_CHARACTERS) words = words.substr(0, EXCERPT_CHARACTERS) + "...";
    return "line " + std::to_string(line) + " (" + words + ")";
}
