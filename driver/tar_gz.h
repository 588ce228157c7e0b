// A gzip-compressed tar archive made in memory with libarchive (pax
// restricted format: plain ustar where a name fits, with the archive's own
// extended headers where one does not), so that the caller writes it to disk
// in one piece. Entry names are taken as they are given: the caller makes
// them safe (no "..", no leading '/').
#ifndef DRIVER_TAR_GZ_H
#define DRIVER_TAR_GZ_H

#include <ctime>
#include <string>
#include <vector>

struct TarEntry {
    std::string name;   // path inside the archive
    std::string bytes;
};

// The archive of entries, every file dated when; false with the library's
// words in error.
bool make_tar_gz(const std::vector<TarEntry> &entries, std::time_t when, std::string &archive, std::string &error);

#endif
