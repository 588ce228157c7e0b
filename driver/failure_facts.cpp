#include "driver/failure_facts.h"

#include <cerrno>

#include "images/fileinfo.h"
#include "platform/files.h"
#include "platform/serial_port.h"

FailureFacts failure_facts()
{
    FailureFacts facts;
    const SerialFailure &port = last_serial_failure();
    facts.port_device = port.device;
    facts.port_error = port.error;
    facts.port_holder_pid = port.holder_pid;
    facts.image_file = PACKED_IMAGE_FILE;
    facts.image_file_size = PACKED_IMAGE_SIZE;
    // Asked again now, for the words: the failure itself may lie minutes back.
    FileHandle image(open_file_for_reading(PACKED_IMAGE_FILE));
    facts.image_file_error = image.is_open() ? 0 : errno;
    facts.directory_error = directory_accepts_new_files() ? 0 : errno;
    return facts;
}
