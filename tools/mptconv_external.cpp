// mptconv external --internal INT.bin [--image mpt_stg4.img]
//                  [--time YYYY-MM-DDTHH:MM] OLD.bin [OUT.bin]
//
// What an upgrade would make of a saved external codeplug (for instance a
// backup file orig_ext.img): OLD.bin is the codeplug, radio addresses 0x200 to
// 0x21FF (8192 bytes); INT.bin the radio's internal EEPROM (512 bytes), whose
// identity goes into the header; the default codeplug is the DEFAULT_EXT_CP
// row of the packed image file, which is checked as at start-up. --time gives
// the header's date and time (default: now, local time).
//
// Prints "VERSION <hex>", "BLOCK <name> <address> <kept|replaced|placed|failed>"
// for every block the conversion handles, in order, then "END <address>" and
// "RESULT 0"; OUT.bin is the converted used area, 0x200 to END - 1, as the
// upgrade's transfer file would hold it. An unconvertible codeplug prints
// "UNCONVERTIBLE <block> <address> <why>" and "RESULT 207", and OUT.bin is the
// default codeplug with the header stamp, as the upgrade would program it.
// Files that cannot be used give their code (206; 40, 100 to 102 for the
// image file) and no OUT.bin. OUT.bin is written complete or not at all; "-"
// writes it to standard output (the lines then go to standard error), and
// without OUT.bin only the lines are printed.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "codeplug/ext_conversion.h"
#include "codeplug/memory_copies.h"
#include "core/result_codes.h"
#include "images/fileinfo.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "tools/mptconv_commands.h"
#include "tools/mptconv_output.h"
#include "upgrade/codeplug_backup.h"

namespace {

constexpr int EXIT_USAGE = 2;
constexpr const char *USAGE =
    "usage: mptconv external --internal INT.bin [--image mpt_stg4.img] [--time YYYY-MM-DDTHH:MM] OLD.bin\n"
    "                        [OUT.bin | -]\n";

struct Arguments {
    const char *internal = nullptr;
    std::string image = PACKED_IMAGE_FILE;
    bool time_given = false;
    LocalTime when{};
    const char *files[2] = {nullptr, nullptr};  // OLD.bin, OUT.bin (nullptr: none)
};

// YYYY-MM-DDTHH:MM, nothing more, with a month, day, hour and minute that exist.
bool read_time(const char *text, LocalTime &when)
{
    int used = 0;
    if (std::strlen(text) != 16 ||
        std::sscanf(text, "%4d-%2d-%2dT%2d:%2d%n", &when.year, &when.month, &when.day, &when.hour, &when.minute,
                    &used) != 5 ||
        used != 16)
        return false;
    return when.year >= 0 && when.month >= 1 && when.month <= 12 && when.day >= 1 && when.day <= 31 &&
           when.hour >= 0 && when.hour <= 23 && when.minute >= 0 && when.minute <= 59;
}

// One option with its value; false for an unknown option or a missing value.
bool take_option(const std::string &option, const char *value, Arguments &a)
{
    if (value == nullptr) return false;
    if (option == "--internal") {
        a.internal = value;
    } else if (option == "--image") {
        a.image = value;
    } else if (option == "--time") {
        a.time_given = true;
        return read_time(value, a.when);
    } else {
        return false;
    }
    return true;
}

bool take_arguments(int argc, char **argv, Arguments &a)
{
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--", 0) == 0) {
            if (!take_option(argument, i + 1 < argc ? argv[i + 1] : nullptr, a)) return false;
            ++i;
        } else if (files < 2 && !argument.empty()) {
            a.files[files++] = argv[i];
        } else {
            return false;
        }
    }
    return files >= 1 && a.internal != nullptr && a.internal[0] != '\0' && !a.image.empty();
}

// A memory image of exactly size bytes into buffer.
int load_exact(const char *path, unsigned char *buffer, unsigned size)
{
    const ExactRead read = read_exact_size_file(path, buffer, size);
    if (read == ExactRead::read) return RESULT_OK;
    if (read == ExactRead::failed)
        std::fprintf(stderr, "mptconv: cannot read %s\n", path);
    else
        std::fprintf(stderr, "mptconv: %s is not a readable file of %u bytes\n", path, size);
    return RESULT_FILE_OPEN_FAILED;
}

// The packed image file as at start-up, then its default codeplug into
// def_ext_ee (erased where the row does not reach); size is the row's length.
int load_checked_default_codeplug(MemoryCopies &copies, const std::string &image, unsigned &size)
{
    use_packed_image_file(image);
    const int checked = image_table.check_image_file();
    if (checked != RESULT_OK) {
        std::fprintf(stderr, "mptconv: %s is missing or not the expected packed image file\n", image.c_str());
        return checked;
    }
    return load_default_codeplug(copies, &size);
}

void print_report(FILE *report, const ExtConversion &c)
{
    std::fprintf(report, "VERSION %02X\n", c.version);
    for (const HandledBlock &b : c.blocks)
        std::fprintf(report, "BLOCK %s %04X %s\n", b.name.c_str(), b.address, block_outcome_name(b.outcome));
    if (c.converted)
        std::fprintf(report, "END %04X\n", c.end);
    else
        std::fprintf(report, "UNCONVERTIBLE %s %04X %s\n", c.failed_block.c_str(), c.failed_address, c.why.c_str());
}

int convert_files(const Arguments &a, const ConvertedOutput &out)
{
    // The memory copies are too large for the stack.
    const std::unique_ptr<MemoryCopies> owned = std::make_unique<MemoryCopies>();
    MemoryCopies &copies = *owned;
    unsigned default_size = 0;
    int result = out.check();
    if (result == RESULT_OK) result = load_exact(a.internal, copies.internal_ee, INTERNAL_EE_SIZE);
    if (result == RESULT_OK) result = load_exact(a.files[0], copies.orig_ext_ee, EXT_EE_SIZE);
    if (result == RESULT_OK) result = load_checked_default_codeplug(copies, a.image, default_size);
    if (result != RESULT_OK) return result;

    const LocalTime when = a.time_given ? a.when : local_time_now();
    const ExtConversion c = convert_external_codeplug(copies, when);
    print_report(out.report(), c);
    if (c.converted) return out.write(converted_image(copies, c), c.end - EXT_EE_BASE);
    put_stamped_default_codeplug(copies, default_size, when);
    result = out.write(copies.new_ext_ee, default_size);
    return result == RESULT_OK ? RESULT_CODEPLUG_NOT_CONVERTIBLE : result;
}

}  // namespace

int mptconv_external(int argc, char **argv)
{
    Arguments arguments;
    if (!take_arguments(argc, argv, arguments)) {
        std::fprintf(stderr, "%s", USAGE);
        return EXIT_USAGE;
    }
    const ConvertedOutput out(arguments.files[1]);
    const int result = convert_files(arguments, out);
    std::fprintf(out.report(), "RESULT %d\n", result);
    return result == RESULT_OK ? 0 : 1;
}
