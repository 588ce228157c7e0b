#include "upgrade/upgrade.h"

#include <cstring>

#include "codeplug/memory_copies.h"
#include "command/defaults.h"
#include "command/proc_com.h"
#include "command/protocol.h"
#include "core/result_codes.h"
#include "radio/memory_ops.h"
#include "screens/displays.h"

namespace {
constexpr const char *OPEN_BOOTSTRAP = "010005";        // bootstrap download at 4114 bits/s
constexpr const char *OPEN_SERVICE_TEMPLATE = "01030X"; // X: the -B speed digit
constexpr int SPEED_DIGIT_POSITION = 5;
constexpr const char *START_EXTENSION = "03F119";
constexpr const char *LOADER_IMAGE = "VOSK_BTS";
constexpr char LOADER_MEMORY = '1';
constexpr const char *EXTENSION_IMAGE = "VOSK_EXT";
constexpr char EXTENSION_MEMORY = '0';
}

int bootstrap_radio()
{
    char open_service[8];
    std::strcpy(open_service, OPEN_SERVICE_TEMPLATE);
    open_service[SPEED_DIGIT_POSITION] = Defaults.speed_digit;

    int result = process_command(OPEN_BOOTSTRAP);
    if (result != RESULT_OK) return result;
    result = program_memory_from_file(LOADER_IMAGE, LOADER_MEMORY);
    if (result != RESULT_OK) return result;
    result = process_command(open_service);
    if (result != RESULT_OK) return result;
    result = program_memory_from_file(EXTENSION_IMAGE, EXTENSION_MEMORY);
    if (result != RESULT_OK) return result;
    return process_command(START_EXTENSION);
}

int read_internal_ee_to_ram()
{
    const int result = read_eeprom(0, INTERNAL_EE_SIZE);
    if (result != RESULT_OK) return result;
    std::memcpy(internal_ee, Protocol->response_buffer, INTERNAL_EE_SIZE);
    return RESULT_OK;
}

int upgrade_radio()
{
    display_upgrading_radio();

    int result = bootstrap_radio();
    if (result != RESULT_OK) return result;
    result = read_internal_ee_to_ram();
    if (result != RESULT_OK) return result;

    // The radio is identified and its upgrade states are stepped through by
    // the checks and the state machine still to come; until they are here, no
    // radio may be reported as upgraded.
    return RESULT_UPGRADE_NOT_AVAILABLE;
}
