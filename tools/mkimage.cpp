// mkimage: writes a packed image file (mpt_stg4.img) from memory images, for
// tests and the demonstration radio.
//
//   mkimage [-o PATH] [--pattern] [NAME=FILE ...]
//   mkimage --help | --version
//
// Without arguments it prints its usage and writes nothing.
//
// NAME is one of the image names that have a slot in the packed file. FILE is
// an S-record text image (its addresses are slot addresses) or a raw memory
// image whose byte k is address k. With --pattern every image not given on the
// command line has its address range filled with a recognisable pattern that
// never holds 0xFF, except the default codeplug, which is a valid codeplug of
// the layout 0x36 with one entry (the simulated radio's default); everything
// else in the slots stays 0xFF. The output is written complete under a
// temporary name and then renamed into place; "-o -" writes it to standard
// output. An output path that names a directory, a device or a FIFO is
// refused, and so is an input that is not a regular file.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "images/fileinfo.h"
#include "images/packed_image.h"
#include "platform/files.h"
#include "sim/codeplug_builder.h"
#include "upgrade/radio_tables.h"

namespace {

// Far above any S-record image of a slot; an input's size is told by its
// status before a byte of it is read.
constexpr int64_t LARGEST_INPUT = 64 * 1024 * 1024;
constexpr const char *STANDARD_OUTPUT = "-";

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_GO_ON = -1;  // the arguments were read; no exit yet
constexpr const char *DEFAULT_CODEPLUG_IMAGE = "DEFAULT_EXT_CP";

struct Input {
    int row;
    std::string path;
};

struct Options {
    std::string output = PACKED_IMAGE_FILE;
    bool pattern = false;
    std::vector<Input> inputs;
    bool given[IMAGE_LIST_ROWS] = {};
};

void usage(FILE *out)
{
    std::fprintf(out,
                 "usage: mkimage [-o PATH] [--pattern] [NAME=FILE ...]\n"
                 "       mkimage --help | --version\n"
                 "Writes a packed image file (default %s) of %d bytes.\n"
                 "  -o PATH     write to PATH (- : standard output)\n"
                 "  --pattern   fill the address range of every image not given with test bytes\n"
                 "              (DEFAULT_EXT_CP: a valid default codeplug of layout 0x36)\n"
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
    FileHandle file(open_file_for_reading(path.c_str()));
    FileStatus status;
    if (!file.is_open() || !file_status_of(file.fd(), status)) {
        error = "cannot open " + path + ": " + file_error_text(errno);
        return false;
    }
    if (status.size > LARGEST_INPUT) {
        error = path + " is too large for an image (" + std::to_string(status.size) + " bytes)";
        return false;
    }
    bytes.resize(static_cast<size_t>(status.size));
    const long got = read_file_at(file.fd(), bytes.data(), bytes.size(), 0);
    if (got < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    bytes.resize(static_cast<size_t>(got));  // it shrank since its status was read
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

// The default codeplug's slot holds a real codeplug of the layout 0x36 (one
// entry, every block), so that a conversion always has a default to draw
// from; bytes of its address range past the codeplug's end are erased.
void fill_slot_with_default_codeplug(std::vector<uint8_t> &packed, int row_index)
{
    const IMAGE_STRUCT &row = *image_file_list[row_index];
    const BuiltCodeplug codeplug = build_default_codeplug();
    for (int32_t a = row.start_address; a <= row.end_address; ++a)
        packed[static_cast<size_t>(row.file_offset + a)] = codeplug.byte(static_cast<unsigned>(a));
}

// An application image carries the part number of its version, followed by a
// zero byte, where the radio's software check looks for it: every application
// slot holds its group's latest part number, so that a radio programmed from
// it counts as upgraded.
void place_latest_part_numbers(std::vector<uint8_t> &packed, int row_index)
{
    const IMAGE_STRUCT &row = *image_file_list[row_index];
    for (const MODEL_GROUP &group : model_groups) {
        if (row.image_name != group.application_image) continue;
        const SW_VERSION_ROW &latest = sw_version_table[group.latest_row];
        const size_t at = static_cast<size_t>(row.file_offset) + latest.flash_address;
        std::memcpy(&packed[at], latest.part_number, PART_NUMBER_LENGTH);
        packed[at + PART_NUMBER_LENGTH] = 0;
    }
}

int refuse(const std::string &message)
{
    std::fprintf(stderr, "mkimage: %s\n", message.c_str());
    usage(stderr);
    return EXIT_USAGE;
}

// NAME=FILE: the image for the slot of NAME.
int take_image_argument(const std::string &argument, Options &options)
{
    const size_t equals = argument.find('=');
    if (argument[0] == '-' || equals == std::string::npos || equals + 1 == argument.size())
        return refuse("unknown argument '" + argument + "'");
    const std::string name = argument.substr(0, equals);
    const int row = packed_row_index(name);
    if (row < 0)
        return refuse("'" + name + "' is not an image with a slot in the packed file");
    if (options.given[row]) {
        std::fprintf(stderr, "mkimage: %s is given twice\n", name.c_str());
        return EXIT_USAGE;
    }
    options.given[row] = true;
    options.inputs.push_back({row, argument.substr(equals + 1)});
    return EXIT_GO_ON;
}

// --help and --version, wherever they stand, before anything else.
bool answered_help_or_version(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-h" || argument == "--help") {
            usage(stdout);
            return true;
        }
        if (argument == "--version") {
            std::printf("mkimage %s\n", MPT_RELEASE);
            return true;
        }
    }
    return false;
}

// EXIT_GO_ON when the arguments were read, else the exit status.
int take_arguments(int argc, char **argv, Options &options)
{
    if (answered_help_or_version(argc, argv))
        return 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-o") {
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                return refuse("-o needs a path");
            options.output = argv[++i];
        } else if (argument == "--pattern") {
            options.pattern = true;
        } else {
            const int taken = take_image_argument(argument, options);
            if (taken != EXIT_GO_ON)
                return taken;
        }
    }
    return EXIT_GO_ON;
}

// Every image not given: the pattern, or for the default codeplug a codeplug.
void fill_images_not_given(std::vector<uint8_t> &packed, const Options &options)
{
    for (int row = 0; row < IMAGE_LIST_ROWS; ++row) {
        if (options.given[row] || packed_slot_length(row) == 0)
            continue;
        if (image_file_list[row]->image_name == DEFAULT_CODEPLUG_IMAGE)
            fill_slot_with_default_codeplug(packed, row);
        else
            fill_slot_with_pattern(packed, row);
        place_latest_part_numbers(packed, row);
    }
}

// The packed file to standard output, or complete under the output path.
bool put_out(const std::string &output, const std::vector<uint8_t> &packed, std::string &error)
{
    if (output != STANDARD_OUTPUT) return write_file_replacing(output, packed, error);
    if (write_to_stream(STDOUT_FILENO, packed.data(), packed.size()) == 0) return true;
    error = std::string("cannot write to standard output: ") + std::strerror(errno);
    return false;
}

int write_packed_file(const Options &options)
{
    // Told before the images are read, and never replaced.
    if (options.output != STANDARD_OUTPUT && exists_and_is_not_regular_file(options.output.c_str())) {
        std::fprintf(stderr, "mkimage: %s exists and is not a regular file; it is left as it is\n",
                     options.output.c_str());
        return EXIT_FAILED;
    }
    std::vector<uint8_t> packed = blank_packed_image();
    if (options.pattern)
        fill_images_not_given(packed, options);
    std::string error;
    for (const Input &input : options.inputs) {
        if (!place_input(packed, input, error)) {
            std::fprintf(stderr, "mkimage: %s\n", error.c_str());
            return EXIT_FAILED;
        }
    }
    seal_packed_image(packed);
    if (!put_out(options.output, packed, error)) {
        std::fprintf(stderr, "mkimage: %s\n", error.c_str());
        return EXIT_FAILED;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    // A file written on a bare "mkimage" would replace the packed image file
    // in the current directory: the bare command asks how it is used.
    if (argc < 2) {
        usage(stderr);
        return EXIT_USAGE;
    }
    Options options;
    const int taken = take_arguments(argc, argv, options);
    if (taken != EXIT_GO_ON)
        return taken;
    return write_packed_file(options);
}
