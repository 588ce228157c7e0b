// A packed image file mpt_stg4.img for tests that send images to a radio,
// written here from the layout alone (not by the program's own writer): 1902597
// bytes, the stamp 0x36ED15AE most significant byte first at offset 0, each
// image of the image list at its row's file_offset + address with a recognisable
// pattern, 0xFF elsewhere, and a final byte that makes the whole file XOR to 0.
#ifndef TESTS_SUPPORT_PACKED_IMAGE_FIXTURE_H
#define TESTS_SUPPORT_PACKED_IMAGE_FIXTURE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "images/fileinfo.h"

// The byte the fixture puts at address of the image in list row: never 0xFF,
// so that an image byte that did not arrive shows in erased FLASH.
inline uint8_t packed_fixture_byte(int row, int32_t address)
{
    const uint8_t b = static_cast<uint8_t>(address * 7 + (address >> 8) * 3 + row * 29 + 1);
    return b == 0xFF ? 0x7E : b;
}

// The image bytes of a list row as the fixture writes them.
inline std::vector<uint8_t> packed_fixture_image(const std::string &name)
{
    for (int row = 0; row < IMAGE_LIST_ROWS; ++row) {
        const IMAGE_STRUCT &r = *image_file_list[row];
        if (r.image_name != name || r.file_name.empty()) continue;
        std::vector<uint8_t> image;
        for (int32_t a = r.start_address; a <= r.end_address; ++a) image.push_back(packed_fixture_byte(row, a));
        return image;
    }
    return {};
}

// Writes the file in the current directory; false when it could not be written.
inline bool write_packed_fixture(const char *path = PACKED_IMAGE_FILE)
{
    std::vector<uint8_t> file(static_cast<size_t>(PACKED_IMAGE_SIZE), 0xFF);
    const uint32_t stamp = static_cast<uint32_t>(PACKED_IMAGE_STAMP);
    for (int i = 0; i < 4; ++i) file[static_cast<size_t>(i)] = static_cast<uint8_t>(stamp >> (24 - 8 * i));
    for (int row = 0; row < IMAGE_LIST_ROWS; ++row) {
        const IMAGE_STRUCT &r = *image_file_list[row];
        if (r.file_name.empty()) continue;
        for (int32_t a = r.start_address; a <= r.end_address; ++a)
            file.at(static_cast<size_t>(r.file_offset + a)) = packed_fixture_byte(row, a);
    }
    uint8_t x = 0;
    for (size_t i = 0; i + 1 < file.size(); ++i) x ^= file[i];
    file.back() = x;

    FILE *out = std::fopen(path, "wb");
    if (out == nullptr) return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    return std::fclose(out) == 0 && written;
}

#endif
