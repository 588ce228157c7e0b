// mptconv internal (IN.bin | --memory FILE) [OUT.bin]: the identification and
// the conversion of a saved internal EEPROM image (or the one in a simulated
// radio's memory file), as the upgrade would run them on the radio.
//
// Prints "MODEL <model number> TYPE <n>", then "WRITE <address> <bytes>" for
// every write the radio would receive, in order, then "OUT <OUT.bin> 512 bytes
// - ..." when it wrote OUT.bin, and "RESULT <code>". OUT.bin, the converted
// image, is written (complete, under a temporary name first) only
// when the result is 0; "-" writes it to standard output (the lines then go to
// standard error), and without OUT.bin only the lines are printed. An unknown
// model or a damaged block tree stops before anything is converted; the
// blocks that fail their checksums are named on standard error.
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>

#include "codeplug/block_access.h"
#include "codeplug/eeprom_writer.h"
#include "codeplug/int_ee.h"
#include "codeplug/internal_ee_layout.h"
#include "codeplug/memory_copies.h"
#include "core/result_codes.h"
#include "tools/mptconv_arguments.h"
#include "tools/mptconv_commands.h"
#include "tools/mptconv_inputs.h"
#include "tools/mptconv_output.h"
#include "upgrade/identification.h"
#include "upgrade/upgrade_session.h"
#include "upgrade/radio_tables.h"

namespace {

FILE *report = stdout;  // where the lines go: standard error when the image goes to standard output

// Each write as the radio would receive it.
int print_write(unsigned int address, unsigned int n, const unsigned char *data)
{
    std::fprintf(report, "WRITE %04X ", address);
    for (unsigned int i = 0; i < n; ++i) std::fprintf(report, "%02X", data[i]);
    std::fprintf(report, "\n");
    return RESULT_OK;
}

std::string printable_model_number(const unsigned char *internal_ee)
{
    std::string text;
    for (int i = 0; i < MODEL_NUMBER_LENGTH; ++i) {
        const unsigned char c = internal_ee[MODEL_NUMBER_ADDRESS + i];
        if (std::isprint(c)) {
            text += static_cast<char>(c);
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        text += escaped;
    }
    return text;
}

// The first block of the internal EEPROM that fails its checksum, in the order
// the upgrade's check walks them, and how many more fail after it (a damaged
// vector leaves every block below it failing too).
std::string failing_blocks(const MemoryCopies &copies)
{
    std::string first;
    unsigned more = 0;
    for (const InternalEeBlock &block : internal_ee_checked_blocks_named(copies)) {
        s_blk_state_t state{};
        state.address = block.address;
        get_int_small_block_state(copies, &state);
        if (state.checksum_ok) continue;
        if (!first.empty()) {
            ++more;
            continue;
        }
        char text[64];
        std::snprintf(text, sizeof text, "block %s at 0x%04X%s fails its checksum", block.name.c_str(), block.address,
                      block.address >= INTERNAL_EE_SIZE ? " (outside the 512 bytes)" : "");
        first = text;
    }
    if (more == 0) return first;
    return first + " (and " + std::to_string(more) + (more == 1 ? " block" : " blocks") + " after it)";
}

int load_input(const InternalArguments &a, MemoryCopies &copies)
{
    if (a.memory != nullptr) return load_memory_file(a.memory, copies, false);
    return load_saved_image(a.in, "a saved internal EEPROM", copies.internal_ee, INTERNAL_EE_SIZE);
}

int identify_and_convert(const InternalArguments &a, const ConvertedOutput &out)
{
    int result = out.check();
    if (result != RESULT_OK) return result;
    // The memory copies are too large for the stack.
    const std::unique_ptr<UpgradeSession> session = std::make_unique<UpgradeSession>();
    unsigned char *internal_ee = session->copies.internal_ee;
    const RADIO_DATA &radio_data = session->radio_data;
    result = load_input(a, session->copies);
    if (result != RESULT_OK) return result;
    check_internal_ee_ok(*session);
    result = get_model_type(*session);
    if (result != RESULT_OK) {
        std::fprintf(stderr, "mptconv: unknown model number \"%s\"\n", printable_model_number(internal_ee).c_str());
        return result;
    }
    std::fprintf(report, "MODEL %.*s TYPE %d\n", MODEL_NUMBER_LENGTH, model_data[radio_data.model_type].model_number,
                static_cast<int>(radio_data.model_type));
    if (radio_data.int_ee_fault) {
        std::fprintf(stderr, "mptconv: the internal EEPROM's %s; the upgrade stops there, nothing converted\n",
                     failing_blocks(session->copies).c_str());
        return RESULT_INTERNAL_EE_CHECKSUM;
    }
    session->copies.writer = print_write;
    result = upgrade_internal_ee(session->copies, internal_ee_rules(radio_data.model_type));
    if (result == RESULT_OK) result = out.write(internal_ee, INTERNAL_EE_SIZE);
    if (result == RESULT_OK)
        out.announce(INTERNAL_EE_SIZE, "the converted internal EEPROM, radio addresses 0x0000-0x01FF");
    return result;
}

}  // namespace

int mptconv_internal(int argc, char **argv)
{
    InternalArguments arguments;
    if (!read_internal_arguments(argc, argv, arguments)) return EXIT_USAGE;
    const ConvertedOutput out(arguments.out);
    report = out.report();
    const int result = identify_and_convert(arguments, out);
    std::fprintf(report, "RESULT %d\n", result);
    return result == RESULT_OK ? 0 : 1;
}
