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
                 "       mptconv external ...\n"
                 "       mptconv --help | --version\n"
                 "internal  identifies the radio from a saved internal EEPROM image (512 bytes)\n"
                 "          and converts it to the new layout. Prints MODEL <model> TYPE <n>,\n"
                 "          one line WRITE <address> <bytes> for each write the radio would\n"
                 "          receive, in order, and RESULT <code>. OUT.bin (the converted\n"
                 "          image) is written only when the result is 0.\n"
                 "external  converts a saved external codeplug image.\n"
                 "OUT.bin - writes the image to standard output and the lines to standard\n"
                 "error; without OUT.bin only the lines are printed. An OUT.bin that is a\n"
                 "directory, a device or a FIFO is refused and left as it is.\n"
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
