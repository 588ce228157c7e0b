// mptconv: runs the radio identification and the personalisation conversions
// on saved memory images, with no radio attached, for the technician and for
// tests.
//
//   mptconv internal IN.bin [OUT.bin | -]
//   mptconv external ...
//   mptconv --help | --version
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/terminal_keyboard.h"
#include "tools/mptconv_commands.h"

namespace {

void usage(FILE *out)
{
    std::fprintf(out,
                 "usage: mptconv internal IN.bin [OUT.bin | -]\n"
                 "       mptconv external --internal INT.bin [--image FILE] [--time YYYY-MM-DDTHH:MM]\n"
                 "                        OLD.bin [OUT.bin | -]\n"
                 "       mptconv --help | --version\n"
                 "What the upgrade would do with a radio's personalisation, on saved memory images and\n"
                 "with no radio attached.\n"
                 "internal  identifies the radio from a saved internal EEPROM image (512 bytes)\n"
                 "          and converts it to the new layout. Prints MODEL <model> TYPE <n>,\n"
                 "          one line WRITE <address> <bytes> for each write the radio would\n"
                 "          receive, in order, and RESULT <code>. OUT.bin (the converted\n"
                 "          image) is written only when the result is 0.\n"
                 "external  converts a saved external codeplug OLD.bin (8192 bytes, radio addresses\n"
                 "          0x0200-0x21FF, e.g. a backup orig_ext.img) as the upgrade would. Prints\n"
                 "          VERSION <layout>, BLOCK <name> <address> <what became of it> for each\n"
                 "          block, END <address> and RESULT <code>; OUT.bin is the converted codeplug,\n"
                 "          or for RESULT 207 (unconvertible) the default codeplug that goes in instead.\n"
                 "OUT.bin - writes the image to standard output and the lines to standard error;\n"
                 "without OUT.bin only the lines are printed. An OUT.bin that is a directory, a\n"
                 "device or a FIFO is refused and left as it is.\n"
                 "Options of external:\n"
                 "  --internal INT.bin     the radio's saved internal EEPROM (512 bytes), whose identity\n"
                 "                         goes into the codeplug's header; needed\n"
                 "  --image FILE           the packed image file that holds the default codeplug, checked\n"
                 "                         as at start-up (mpt_stg4.img of this directory)\n"
                 "  --time YYYY-MM-DDTHH:MM  the date and time written into the header (now, local time)\n"
                 "Options of every command:\n"
                 "  --help, --version      print this text or the release, and exit\n"
                 "Exit status 0 for RESULT 0, 1 otherwise, 2 for a wrong command line.\n");
}

}  // namespace

int main(int argc, char **argv)
{
    // Answered before anything else, wherever they stand.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            usage(stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("mptconv %s\n", MPT_RELEASE);
            return 0;
        }
    }
    // OUT is written under a temporary name first: one left by a run that was
    // killed goes now, and this run's own goes if it is stopped.
    remove_leftover_temporary_files();
    install_terminal_signal_handlers(remove_temporary_files_now);
    if (argc >= 2 && std::strcmp(argv[1], "internal") == 0)
        return mptconv_internal(argc - 1, argv + 1);
    if (argc >= 2 && std::strcmp(argv[1], "external") == 0)
        return mptconv_external(argc - 1, argv + 1);
    usage(stderr);
    return 2;
}
