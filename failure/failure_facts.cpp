#include "failure/failure_facts.h"

#include <cerrno>

#include "command/line_speeds.h"
#include "command/protocol.h"
#include "command/radio_link.h"
#include "images/fileinfo.h"
#include "platform/device_group.h"
#include "platform/files.h"
#include "platform/serial_port.h"
#include "radio/read_back.h"
#include "upgrade/codeplug_files_check.h"

namespace {

// The -B option of the fastest speed below the one the service link runs at;
// 0 when none is slower or the current protocol is no service link (the
// bootstrap runs at its own speed, whatever -B chose).
char slower_speed_option(const RadioLink &link)
{
    const PROTOCOL_BASE *protocol = link.protocol();
    if (protocol == nullptr || protocol->protocol_field() != PROTOCOL_TYPE_QDLP) return 0;
    const long speed = protocol->speed();
    const LinkSpeed *slower = nullptr;
    for (const LinkSpeed &row : link_speed_table)
        if (row.bits_per_second < speed && (slower == nullptr || row.bits_per_second > slower->bits_per_second))
            slower = &row;
    return slower != nullptr ? slower->digit : 0;
}

}  // namespace

void look_at_image_file(FailureFacts &facts, const std::string &file)
{
    facts.image_file = file;
    // Asked again now, for the words: the failure itself may lie minutes back.
    FileHandle image(open_file_for_reading(file.c_str()));
    facts.image_file_error = image.is_open() ? 0 : errno;
    FileStatus status;
    facts.image_file_found_size = file_status(file.c_str(), status) ? static_cast<long>(status.size) : -1;
}

FailureFacts failure_facts(const RadioLink &link)
{
    FailureFacts facts;
    const SerialFailure &port = last_serial_failure();
    facts.port_device = port.device;
    facts.port_error = port.error;
    facts.port_holder_pid = port.holder_pid;
    facts.image_file = PACKED_IMAGE_FILE;
    facts.port_speed_asked = port.speed_asked;
    facts.port_speed_given = port.speed_given;
    if (port.error == EACCES || port.error == EPERM) {
        const DeviceGroup group = device_group(port.device);
        facts.port_group = group.name;
        facts.port_group_joined_since_login = group.joined_since_login;
    }
    facts.image_file_size = PACKED_IMAGE_SIZE;
    look_at_image_file(facts, PACKED_IMAGE_FILE);
    // It opens now, but its check could not read it.
    if (facts.image_file_error == 0) facts.image_file_error = link.images().check_read_error;
    facts.directory_error = directory_accepts_new_files() ? 0 : errno;
    const CodeplugFileFault &file_fault = last_codeplug_file_fault();
    facts.file_fault_name = file_fault.name;
    facts.file_fault_words = file_fault.words;
    facts.slower_speed_option = slower_speed_option(link);
    const ReadBackMismatch &differs = last_read_back_mismatch();
    if (differs.memory != nullptr) {
        facts.read_back_memory = differs.memory;
        facts.read_back_address = differs.address;
        facts.read_back_expected = differs.expected;
        facts.read_back_found = differs.found;
    }
    const TABLE_STRUCTURE::ConversionFault &conversion = link.images().conversion_fault;
    facts.text_image = conversion.file;
    facts.text_image_line = conversion.line;
    facts.text_image_fault = conversion.words;
    facts.directory = current_directory();
    return facts;
}
