// mkimage: writes a packed image file (mpt_stg4.img) from memory images, for
// tests and the demonstration radio.
//
//   mkimage [-o PATH] [--pattern] [NAME=FILE ...]
//
// NAME is one of the image names that have a slot in the packed file. FILE is
// an S-record text image (its addresses are slot addresses) or a raw memory
// image whose byte k is address k. With --pattern every image not given on the
// command line has its address range filled with a recognisable pattern that
// never holds 0xFF; everything else in the slots stays 0xFF. The output is
// written complete under a temporary name and then renamed into place.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "images/fileinfo.h"
#include "images/packed_image.h"

namespace {

constexpr size_t LARGEST_INPUT = 64u * 1024u * 1024u;  // far above any S-record image of a slot

struct Input {
    int row;
    std::string path;
};

void usage(FILE *out)
{
    std::fprintf(out,
                 "usage: mkimage [-o PATH] [--pattern] [NAME=FILE ...]\n"
                 "Writes a packed image file (default %s) of %d bytes.\n"
                 "  -o PATH     write to PATH\n"
                 "  --pattern   fill the address range of every image not given with test bytes\n"
                 "  NAME=FILE   put FILE (S-record text, or a raw memory image whose byte k is\n"
                 "              address k) into the slot of NAME, one of:\n"
                 "             ",
                 PACKED_IMAGE_FILE, static_cast<int>(PACKED_IMAGE_SIZE));
    for (int i = 0; i < IMAGE_LIST_ROWS; ++i) {
        if (packed_slot_length(i) > 0)
            std::fprintf(out, " %s", image_file_list[i]->image_name.c_str());
    }
    std::fprintf(out, "\n");
}

bool read_whole_file(const std::string &path, std::vector<uint8_t> &bytes, std::string &error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    if (bytes.size() > LARGEST_INPUT) {
        error = path + " is too large for an image";
        return false;
    }
    return true;
}

bool place_input(std::vector<uint8_t> &packed, const Input &input, std::string &error)
{
    std::vector<uint8_t> bytes;
    if (!read_whole_file(input.path, bytes, error))
        return false;
    const bool placed = looks_like_srecord_text(bytes)
        ? place_srecord_image(packed, input.row, std::string(bytes.begin(), bytes.end()), error)
        : place_binary_image(packed, input.row, bytes, error);
    if (!placed)
        error = input.path + ": " + error;
    return placed;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string output = PACKED_IMAGE_FILE;
    bool pattern = false;
    std::vector<Input> inputs;
    bool given[IMAGE_LIST_ROWS] = {};

    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-h" || argument == "--help") {
            usage(stdout);
            return 0;
        }
        if (argument == "-o") {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                std::fprintf(stderr, "mkimage: -o needs a path\n");
                usage(stderr);
                return 2;
            }
            output = argv[++i];
            continue;
        }
        if (argument == "--pattern") {
            pattern = true;
            continue;
        }
        const size_t equals = argument.find('=');
        if (argument[0] == '-' || equals == std::string::npos || equals + 1 == argument.size()) {
            std::fprintf(stderr, "mkimage: unknown argument '%s'\n", argument.c_str());
            usage(stderr);
            return 2;
        }
        const std::string name = argument.substr(0, equals);
        const int row = packed_row_index(name);
        if (row < 0) {
            std::fprintf(stderr, "mkimage: '%s' is not an image with a slot in the packed file\n",
                         name.c_str());
            usage(stderr);
            return 2;
        }
        if (given[row]) {
            std::fprintf(stderr, "mkimage: %s is given twice\n", name.c_str());
            return 2;
        }
        given[row] = true;
        inputs.push_back({row, argument.substr(equals + 1)});
    }

    std::vector<uint8_t> packed = blank_packed_image();
    if (pattern) {
        for (int row = 0; row < IMAGE_LIST_ROWS; ++row) {
            if (!given[row])
                fill_slot_with_pattern(packed, row);
        }
    }
    std::string error;
    for (const Input &input : inputs) {
        if (!place_input(packed, input, error)) {
            std::fprintf(stderr, "mkimage: %s\n", error.c_str());
            return 1;
        }
    }
    seal_packed_image(packed);
    if (!write_file_replacing(output, packed, error)) {
        std::fprintf(stderr, "mkimage: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
