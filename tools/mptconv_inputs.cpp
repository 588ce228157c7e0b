/*
 * Loads the bytes a conversion starts from into the memory copies, and explains on standard error
 * whatever stops it. Saved images and memory files go through the same two steps, an exact size
 * check and then a read of the wanted range. The packed image file is checked as a whole before
 * its default codeplug is taken out, and a failed check is explained by looking at the file once
 * more. The callers get only a result code, so the words have to be printed here.
 */
#include "tools/mptconv_inputs.h"

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "codeplug/memory_copies.h"
#include "core/result_codes.h"
#include "images/fileinfo.h"
#include "platform/files.h"
#include "tools/mptconv_memory_file.h"
#include "upgrade/codeplug_backup.h"

namespace {

// Whether path names a regular file of exactly size bytes; the words on
// standard error when it does not.
bool is_file_of_size(const char *path, const char *what, int64_t size)
{
    // Tested before the size, so that a directory or a device is named as such and not reported as
    // a file of the wrong length.
    if (exists_and_is_not_regular_file(path)) {
        std::fprintf(stderr, "mptconv: %s is not a regular file; %s is a file of %" PRId64 " bytes\n", path, what,
                     size);
        return false;
    }
    FileStatus status;
    // The error text is taken from errno, so no other call may come between the failed status call
    // and the message.
    if (!file_status(path, status)) {
        std::fprintf(stderr, "mptconv: %s: %s\n", path, file_error_text(errno));
        return false;
    }
    if (status.size != size) {
        std::fprintf(stderr, "mptconv: %s is %" PRId64 " bytes; %s is %" PRId64 " bytes\n", path, status.size, what,
                     size);
        return false;
    }
    return true;
}

bool read_exactly(const char *path, unsigned char *buffer, unsigned size, int64_t offset)
{
    FileHandle file(open_file_for_reading(path));
    // The handle is tested first, so a failed open never reaches the read. A read that returns
    // fewer bytes than asked counts as a failure too, for instance when the file has shrunk since
    // its size was checked.
    if (file.is_open() && read_file_at(file.fd(), buffer, size, offset) == static_cast<long>(size)) return true;
    std::fprintf(stderr, "mptconv: cannot read %s: %s\n", path, file_error_text(errno));
    return false;
}

// The packed file's stamp: its first four bytes, big-endian.
std::string stamp_of(const char *path)
{
    // Bytes 12 34 56 78 give 0x12345678, the same form as the expected stamp printed beside it. A
    // failure comes back as a word in place of the number, so the caller can print the result
    // either way.
    unsigned char bytes[4];
    FileHandle file(open_file_for_reading(path));
    if (!file.is_open() || read_file_at(file.fd(), bytes, sizeof bytes, 0) != static_cast<long>(sizeof bytes))
        return "unreadable";
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X%02X%02X%02X", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

// Why the packed image file failed its check, in the technician's words.
void explain_image_check(const std::string &image, int result)
{
    const char *path = image.c_str();
    FileStatus status;
    switch (result) {
    case RESULT_IMAGE_NOT_PRESENT:
        // One result code covers three situations, told apart here: something other than a regular
        // file, a file that is there but did not pass as present, and no file at all.
        if (exists_and_is_not_regular_file(path))
            std::fprintf(stderr, "mptconv: %s is not a regular file; the packed image file is a file of %" PRId32
                         " bytes\n", path, PACKED_IMAGE_SIZE);
        else if (file_status(path, status))
            std::fprintf(stderr, "mptconv: cannot read the packed image file %s: %s\n", path, file_error_text(errno));
        else
            std::fprintf(stderr, "mptconv: the packed image file %s is not there; name it with --image FILE\n", path);
        return;
    case RESULT_IMAGE_FILE_SIZE:
        // The size is asked for again, because the check hands back only its code. If the file has
        // gone in the meantime there is no size to show, and the message says that it changed.
        if (file_status(path, status))
            std::fprintf(stderr, "mptconv: %s is %" PRId64 " bytes; the packed image file is %" PRId32 " bytes\n",
                         path, status.size, PACKED_IMAGE_SIZE);
        else
            std::fprintf(stderr, "mptconv: %s changed while it was checked\n", path);
        return;
    case RESULT_IMAGE_FILE_STAMP:
        std::fprintf(stderr, "mptconv: %s is not the packed image file of this release: its stamp is %s, not 0x%08" PRIX32 "\n",
                     path, stamp_of(path).c_str(), static_cast<uint32_t>(PACKED_IMAGE_STAMP));
        return;
    case RESULT_IMAGE_FILE_DAMAGED:
        std::fprintf(stderr, "mptconv: %s is damaged: the XOR of its bytes is not zero; copy the file again\n", path);
        return;
    default:
        std::fprintf(stderr, "mptconv: %s is not the expected packed image file\n", path);
        return;
    }
}

}  // namespace

int load_saved_image(const char *path, const char *what, unsigned char *buffer, unsigned size)
{
    // The size test comes first and short-circuits, so a file of the wrong length leaves the
    // buffer untouched. The buffer must have room for size bytes.
    if (!is_file_of_size(path, what, size) || !read_exactly(path, buffer, size, 0)) return RESULT_FILE_OPEN_FAILED;
    return RESULT_OK;
}

int load_memory_file(const char *path, MemoryCopies &copies, bool codeplug)
{
    // The whole file must measure 0x108200 bytes, though only the parts at its start are read.
    // Without codeplug, orig_ext_ee keeps what it held. With it, EXT_EE_SIZE bytes are taken from
    // offset 0x200, not the full external EEPROM.
    if (!is_file_of_size(path, "a simulated radio's memory file", MEMORY_FILE_SIZE) ||
        !read_exactly(path, copies.internal_ee, INTERNAL_EE_SIZE, MEMORY_FILE_INTERNAL_EE_OFFSET) ||
        (codeplug && !read_exactly(path, copies.orig_ext_ee, EXT_EE_SIZE, MEMORY_FILE_CODEPLUG_OFFSET)))
        return RESULT_FILE_OPEN_FAILED;
    return RESULT_OK;
}

int load_checked_default_codeplug(const std::string &image, MemoryCopies &copies, unsigned &size)
{
    // Has to come before the check, which is given no path of its own.
    use_packed_image_file(image);
    TABLE_STRUCTURE images;  // no radio: the tool checks the file itself
    const int checked = images.check_image_file();
    // The code of the failed check is returned unchanged, so it reaches the RESULT line; the
    // copies and size have not been touched at this point.
    if (checked != RESULT_OK) {
        explain_image_check(image, checked);
        return checked;
    }
    const int loaded = load_default_codeplug(images, copies, &size);
    if (loaded != RESULT_OK) std::fprintf(stderr, "mptconv: cannot read the default codeplug from %s\n", image.c_str());
    return loaded;
}
