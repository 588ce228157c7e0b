#include "driver/failure_facts.h"

#include <cerrno>

#include "images/fileinfo.h"
#include "platform/files.h"
#include "platform/serial_port.h"
#include "radio/read_back.h"

FailureFacts failure_facts()
{
    FailureFacts facts;
    const SerialFailure &port = last_serial_failure();
    facts.port_device = port.device;
    facts.port_error = port.error;
    facts.image_file = PACKED_IMAGE_FILE;
    facts.image_file_size = PACKED_IMAGE_SIZE;
    // Asked again now, for the words: the failure itself may lie minutes back.
    FileHandle image(open_file_for_reading(PACKED_IMAGE_FILE));
    facts.image_file_error = image.is_open() ? 0 : errno;
    facts.directory_error = directory_accepts_new_files() ? 0 : errno;
    const ReadBackMismatch &differs = last_read_back_mismatch();
    if (differs.memory != nullptr) {
        facts.read_back_memory = differs.memory;
        facts.read_back_address = differs.address;
        facts.read_back_expected = differs.expected;
        facts.read_back_found = differs.found;
    }
    return facts;
}
