#include "command/defaults.h"

DEFAULTS Defaults = {};

namespace {
constexpr int16_t START_SWITCH_SPEED = 1;
constexpr int32_t START_ACK_TIMEOUT = 500;       // polls of about 1 ms
constexpr int32_t START_LINK_SPEED = 19200;
constexpr char START_SPEED_DIGIT = '8';
constexpr int16_t START_SPEED_CODE_ADDRESS = 222;
constexpr uint8_t START_SPEED_CODE = 0x12;      // 230400 / 12: 19200 bits/s
}

void set_start_up_defaults()
{
    Defaults.port_number = PORT_COM1;
    Defaults.switch_speed = START_SWITCH_SPEED;
    Defaults.ack_timeout = START_ACK_TIMEOUT;
    Defaults.link_speed = START_LINK_SPEED;
    Defaults.speed_digit = START_SPEED_DIGIT;
    Defaults.speed_code_address = START_SPEED_CODE_ADDRESS;
    Defaults.speed_code = START_SPEED_CODE;
}
