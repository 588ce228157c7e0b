/*
 * Hands out the fixed one-radio file names until station naming is switched on, and names built
 * from the port tag and serial number afterwards.
 */
#include "upgrade/codeplug_file_names.h"

#include <cctype>
#include <cstdio>

#include "upgrade/codeplug_archive.h"
#include "upgrade/codeplug_backup.h"

namespace {

constexpr size_t NAME_ROOM = 96;

bool station_naming = false;
char transfer_name[NAME_ROOM] = "new_ext.img";

}  // namespace

void name_codeplug_files_for_station(const std::string &port_tag)
{
    std::string tag;
    for (const char c : port_tag)
        tag += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ? c : '_';
    // The tag is cut to 80 characters: with 8 for the prefix, 4 for the extension and the closing
    // zero that makes 93 bytes, so the 96-byte buffer never loses the extension.
    std::snprintf(transfer_name, sizeof transfer_name, "new_ext-%s.img", tag.substr(0, NAME_ROOM - 16).c_str());
    station_naming = true;
}

std::string station_backup_file(const unsigned char *serial)
{
    return "orig_ext-" + archive_serial_text(serial) + ".img";
}

CodeplugFiles codeplug_files_for(const unsigned char *serial)
{
    CodeplugFiles files;
    if (!station_naming) return files;
    if (serial != nullptr) files.backup = station_backup_file(serial);
    files.transfer = transfer_name;
    return files;
}

const char *transfer_file() { return station_naming ? transfer_name : TRANSFER_FILE; }
