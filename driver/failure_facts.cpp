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
    facts.image_file = PACKED_IMAGE_FILE;
    facts.image_file_size = PACKED_IMAGE_SIZE;
    // Asked again now, for the words: the failure itself may lie minutes back.
    FileHandle image(open_file_for_reading(PACKED_IMAGE_FILE));
    facts.image_file_error = image.is_open() ? 0 : errno;
    facts.directory_error = directory_accepts_new_files() ? 0 : errno;
    const TABLE_STRUCTURE::ConversionFault &conversion = image_table.conversion_fault;
    facts.text_image = conversion.file;
    facts.text_image_line = conversion.line;
    facts.text_image_fault = conversion.words;
    return facts;
}
