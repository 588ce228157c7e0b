#include "driver/failure_facts.h"

#include <unistd.h>

#include <cerrno>
#include <climits>

#include "images/fileinfo.h"
#include "platform/device_group.h"
#include "platform/files.h"
#include "platform/serial_port.h"

void look_at_image_file(FailureFacts &facts, const std::string &file)
{
    facts.image_file = file;
    // Asked again now, for the words: the failure itself may lie minutes back.
    FileHandle image(open_file_for_reading(file.c_str()));
    facts.image_file_error = image.is_open() ? 0 : errno;
    FileStatus status;
    // -1 keeps a file whose status cannot be had apart from an empty one, whose size is 0.
    facts.image_file_found_size = file_status(file.c_str(), status) ? static_cast<long>(status.size) : -1;
}

FailureFacts failure_facts()
{
    FailureFacts facts;
    const SerialFailure &port = last_serial_failure();
    facts.port_device = port.device;
    facts.port_error = port.error;
    facts.port_speed_asked = port.speed_asked;
    facts.port_speed_given = port.speed_given;
    if (port.error == EACCES || port.error == EPERM) {
        const DeviceGroup group = device_group(port.device);
        facts.port_group = group.name;
        facts.port_group_joined_since_login = group.joined_since_login;
    }
    facts.image_file_size = PACKED_IMAGE_SIZE;
    look_at_image_file(facts, PACKED_IMAGE_FILE);
    facts.directory_error = directory_accepts_new_files() ? 0 : errno;
    char directory[PATH_MAX];
    if (::getcwd(directory, sizeof directory) != nullptr) facts.directory = directory;
    return facts;
}
