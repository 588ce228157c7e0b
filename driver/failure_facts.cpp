#include "driver/failure_facts.h"

#include "images/fileinfo.h"
#include "platform/serial_port.h"

FailureFacts failure_facts()
{
    FailureFacts facts;
    const SerialFailure &port = last_serial_failure();
    facts.port_device = port.device;
    facts.port_error = port.error;
    facts.image_file = PACKED_IMAGE_FILE;
    facts.image_file_size = PACKED_IMAGE_SIZE;
    return facts;
}
