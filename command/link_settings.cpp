#include "command/link_settings.h"

#include "platform/serial_port.h"

namespace {
constexpr int16_t START_SWITCH_SPEED = 1;
constexpr int32_t START_ACK_TIMEOUT = 500;       // polls of about 1 ms
constexpr int16_t START_SPEED_CODE_ADDRESS = 222;
}

LinkSettings start_up_link_settings()
{
    LinkSettings settings{};
    settings.port_number = PORT_COM1;
    settings.switch_speed = START_SWITCH_SPEED;
    settings.ack_timeout = START_ACK_TIMEOUT;
    settings.speed_code_address = START_SPEED_CODE_ADDRESS;
    settings.link_speed = *find_link_speed(DEFAULT_LINK_SPEED_DIGIT);
    settings.read_back = ReadBackScope::eeprom;
    return settings;
}

std::string link_device_path(const LinkSettings &settings)
{
    if (!settings.device_path.empty()) return settings.device_path;
    return serial_device_path(settings.port_number);
}
