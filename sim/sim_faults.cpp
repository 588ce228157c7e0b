#include "sim/sim_faults.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "sim/sim_radio.h"

namespace {

struct FaultField {
    const char *name;
    long SimFaults::*number;
    int SimFaults::*small;
    bool SimFaults::*flag;
};

const FaultField FAULT_FIELDS[] = {
    {"no_lock", nullptr, nullptr, &SimFaults::no_lock},
    {"wrong_echo_at", &SimFaults::wrong_echo_at, nullptr, nullptr},
    {"missing_echo_at", &SimFaults::missing_echo_at, nullptr, nullptr},
    {"no_p", nullptr, nullptr, &SimFaults::no_p},
    {"late_p_ms", nullptr, &SimFaults::late_p_ms, nullptr},
    {"power_cut_after_bytes", &SimFaults::power_cut_after_bytes, nullptr, nullptr},
    {"power_cut_at_frame", &SimFaults::power_cut_at_frame, nullptr, nullptr},
    {"refuse_write_at", &SimFaults::refuse_write_at, nullptr, nullptr},
    {"refuse_write_memory", nullptr, &SimFaults::refuse_write_memory, nullptr},
    {"drop_write_at", &SimFaults::drop_write_at, nullptr, nullptr},
    {"drop_write_memory", nullptr, &SimFaults::drop_write_memory, nullptr},
    {"bad_checksum_at_frame", &SimFaults::bad_checksum_at_frame, nullptr, nullptr},
    {"no_ack_at_frame", &SimFaults::no_ack_at_frame, nullptr, nullptr},
    {"truncated_reply_at_frame", &SimFaults::truncated_reply_at_frame, nullptr, nullptr},
    {"duplicate_reply_at_frame", &SimFaults::duplicate_reply_at_frame, nullptr, nullptr},
    {"reply_delay_ms", nullptr, &SimFaults::reply_delay_ms, nullptr},
};

constexpr long LARGEST_SMALL_VALUE = 1000000;  // ms, or a memory code

}  // namespace

bool sim_set_fault(SimFaults &faults, const std::string &assignment)
{
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals + 1 == assignment.size()) return false;
    const std::string name = assignment.substr(0, equals);
    const char *text = assignment.c_str() + equals + 1;
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 0);
    if (errno != 0 || *end != '\0') return false;

    for (const FaultField &field : FAULT_FIELDS) {
        if (name != field.name) continue;
        if (field.flag) {
            if (value != 0 && value != 1) return false;
            faults.*field.flag = value == 1;
        } else if (field.small) {
            if (value < -1 || value > LARGEST_SMALL_VALUE) return false;
            faults.*field.small = static_cast<int>(value);
        } else {
            faults.*field.number = value;
        }
        return true;
    }
    return false;
}

const char *sim_fault_names()
{
    return "no_lock wrong_echo_at missing_echo_at no_p late_p_ms power_cut_after_bytes "
           "power_cut_at_frame refuse_write_at refuse_write_memory drop_write_at drop_write_memory "
           "bad_checksum_at_frame "
           "no_ack_at_frame truncated_reply_at_frame duplicate_reply_at_frame reply_delay_ms";
}
