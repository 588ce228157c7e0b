// A packed image file whose loader slot holds a chosen 1007-byte loader, and a
// simulated radio on a pseudo-terminal that stands in for COM1.
#ifndef TESTS_COMMAND_BOOTSTRAP_FIXTURE_H
#define TESTS_COMMAND_BOOTSTRAP_FIXTURE_H

#include <stdlib.h>

#include <string>
#include <vector>

#include "images/fileinfo.h"
#include "images/packed_image.h"
#include "tests/support/env_override.h"

constexpr size_t TEST_LOADER_SIZE = 1007;  // VOSK_BTS: addresses 0x000..0x3EE

// A loader whose bytes are recognisable and whose byte 222 is none of the speed
// codes, so that the code put there by the PC shows.
inline std::vector<uint8_t> make_test_loader()
{
    std::vector<uint8_t> loader(TEST_LOADER_SIZE);
    for (size_t k = 0; k < loader.size(); ++k) loader[k] = static_cast<uint8_t>((k * 13 + 5) & 0x7F);
    loader[222] = 0x5C;
    return loader;
}

// Writes mpt_stg4.img with the loader in its slot into the current directory.
inline bool write_packed_file_with_loader(const std::vector<uint8_t> &loader, std::string &error)
{
    std::vector<uint8_t> packed = blank_packed_image();
    const int row = packed_row_index("VOSK_BTS");
    if (row < 0) {
        error = "no VOSK_BTS row";
        return false;
    }
    if (!place_binary_image(packed, row, loader, error)) return false;
    seal_packed_image(packed);
    return write_file_replacing(PACKED_IMAGE_FILE, packed, error);
}

// Points COM1 at a device for the life of the object.
class Com1Override : public EnvironmentOverride {
public:
    explicit Com1Override(const std::string &path) : EnvironmentOverride("MPTUPG_COM1", path) {}
};

#endif
