// mptconv internal IN.bin [OUT.bin]: the identification and the conversion of
// a saved internal EEPROM image, as the upgrade would run them on the radio.
//
// Prints "MODEL <model number> TYPE <n>", then "WRITE <address> <bytes>" for
// every write the radio would receive, in order, then "RESULT <code>". OUT.bin,
// the converted image, is written (complete, under a temporary name first) only
// when the result is 0; "-" writes it to standard output (the lines then go to
// standard error), and without OUT.bin only the lines are printed. An unknown
// model or a damaged block tree stops before anything is converted.
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>

#include "codeplug/eeprom_writer.h"
#include "codeplug/int_ee.h"
#include "codeplug/internal_ee_layout.h"
#include "codeplug/memory_copies.h"
#include "core/result_codes.h"
#include "platform/files.h"
#include "tools/mptconv_commands.h"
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

// The image into internal_ee; it must be exactly the size of the EEPROM.
int load_image(const char *path, unsigned char *internal_ee)
{
    const ExactRead read = read_exact_size_file(path, internal_ee, INTERNAL_EE_SIZE);
    if (read == ExactRead::read) return RESULT_OK;
    if (read == ExactRead::failed)
        std::fprintf(stderr, "mptconv: cannot read %s\n", path);
    else
        std::fprintf(stderr, "mptconv: %s is not a readable file of %u bytes\n", path, INTERNAL_EE_SIZE);
    return RESULT_FILE_OPEN_FAILED;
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

int identify_and_convert(const char *in, const ConvertedOutput &out)
{
    int result = out.check();
    if (result != RESULT_OK) return result;
    // The memory copies are too large for the stack.
    const std::unique_ptr<UpgradeSession> session = std::make_unique<UpgradeSession>();
    unsigned char *internal_ee = session->copies.internal_ee;
    const RADIO_DATA &radio_data = session->radio_data;
    result = load_image(in, internal_ee);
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
        std::fprintf(stderr, "mptconv: a block of the internal EEPROM fails its checksum; nothing converted\n");
        return RESULT_INTERNAL_EE_CHECKSUM;
    }
    session->copies.writer = print_write;
    result = upgrade_internal_ee(session->copies, internal_ee_rules(radio_data.model_type));
    if (result == RESULT_OK) result = out.write(internal_ee, INTERNAL_EE_SIZE);
    return result;
}

}  // namespace

int mptconv_internal(int argc, char **argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: mptconv internal IN.bin [OUT.bin | -]\n");
        return 2;
    }
    const ConvertedOutput out(argc == 3 ? argv[2] : nullptr);
    report = out.report();
    const int result = identify_and_convert(argv[1], out);
    std::fprintf(report, "RESULT %d\n", result);
    return result == RESULT_OK ? 0 : 1;
}
