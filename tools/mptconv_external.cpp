// mptconv external (--internal INT.bin OLD.bin | --memory FILE | codeplugs/ENTRY.img)
//                  [--image mpt_stg4.img] [--time YYYY-MM-DDTHH:MM] [OUT.bin]
//
// What an upgrade would make of a saved external codeplug (for instance a
// backup file orig_ext.img): OLD.bin is the codeplug, radio addresses 0x200 to
// 0x21FF (8192 bytes); INT.bin the radio's internal EEPROM (512 bytes), whose
// identity goes into the header; or both from a simulated radio's memory
// file; or an entry of the archive codeplugs/ alone, with the internal EEPROM
// archived beside it. An internal EEPROM whose identity is not the codeplug's
// (another radio's) is refused. The default codeplug is the DEFAULT_EXT_CP row of the packed image
// file, which is checked as at start-up. --time gives the header's date and
// time (default: now, local time).
//
// The report (tools/mptconv_external_report.h) ends in "RESULT 0" with OUT.bin
// the converted used area, 0x200 to END - 1, as the upgrade's transfer file
// would hold it; or in "RESULT 207" for an unconvertible codeplug, with OUT.bin
// the default codeplug with the header stamp, as the upgrade would program it.
// Files that cannot be used give their code (206; 40, 100 to 102 for the
// image file), the reason on standard error, and no OUT.bin. OUT.bin is
// written complete or not at all; "-" writes it to standard output (the lines
// then go to standard error), and without OUT.bin only the lines are printed.
#include <cstdio>
#include <memory>

#include "codeplug/ext_conversion.h"
#include "codeplug/memory_copies.h"
#include "core/result_codes.h"
#include "platform/clock.h"
#include "tools/mptconv_archive_entry.h"
#include "tools/mptconv_arguments.h"
#include "tools/mptconv_commands.h"
#include "tools/mptconv_external_report.h"
#include "tools/mptconv_inputs.h"
#include "tools/mptconv_output.h"
#include "upgrade/codeplug_backup.h"

namespace {

constexpr const char *SAVED_CODEPLUG = "a saved codeplug (radio addresses 0x0200-0x21FF)";

int load_inputs(const ExternalArguments &a, MemoryCopies &copies, FILE *report)
{
    if (a.memory != nullptr) return load_memory_file(a.memory, copies, true);
    if (a.internal == nullptr) {
        const int result = load_saved_image(a.old, SAVED_CODEPLUG, copies.orig_ext_ee, EXT_EE_SIZE);
        return result != RESULT_OK ? result : load_archived_internal_ee(a.old, copies, report);
    }
    int result = load_saved_image(a.internal, "a saved internal EEPROM", copies.internal_ee, INTERNAL_EE_SIZE);
    if (result == RESULT_OK) result = load_saved_image(a.old, SAVED_CODEPLUG, copies.orig_ext_ee, EXT_EE_SIZE);
    // Another radio's identity would go into the header, and its codeplug
    // would pass for this radio's.
    return result != RESULT_OK ? result : check_one_radio(a.internal, a.old, copies);
}

int convert_files(const ExternalArguments &a, const ConvertedOutput &out)
{
    // The memory copies are too large for the stack.
    const std::unique_ptr<MemoryCopies> owned = std::make_unique<MemoryCopies>();
    MemoryCopies &copies = *owned;
    unsigned default_size = 0;
    int result = out.check();
    if (result == RESULT_OK) result = load_inputs(a, copies, out.report());
    if (result == RESULT_OK) result = load_checked_default_codeplug(a.image, copies, default_size);
    if (result != RESULT_OK) return result;

    const LocalTime when = a.time_given ? a.when : local_time_now();
    // Looked for before the conversion in place changes orig_ext_ee.
    const std::string archived = archived_original(a.old, copies);
    const ExtConversion c = convert_external_codeplug(copies, when);
    print_conversion_report(out.report(), c, archived);
    if (c.converted) {
        const unsigned size = c.end - EXT_EE_BASE;
        result = out.write(converted_image(copies, c), size);
        if (result == RESULT_OK) out.announce(size, converted_out_meaning(c));
        return result;
    }
    put_stamped_default_codeplug(copies, default_size, when);
    result = out.write(copies.new_ext_ee, default_size);
    if (result != RESULT_OK) return result;
    out.announce(default_size, default_out_meaning(default_size));
    return RESULT_CODEPLUG_NOT_CONVERTIBLE;
}

}  // namespace

int mptconv_external(int argc, char **argv)
{
    ExternalArguments arguments;
    if (!read_external_arguments(argc, argv, arguments)) return EXIT_USAGE;
    const ConvertedOutput out(arguments.out);
    const int result = convert_files(arguments, out);
    std::fprintf(out.report(), "RESULT %d\n", result);
    return result == RESULT_OK ? 0 : 1;
}
