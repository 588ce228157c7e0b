// mptconv: runs the radio identification and the personalisation conversions
// on saved memory images, with no radio attached, for the technician and for
// tests.
//
//   mptconv internal (IN.bin | --memory FILE) [OUT.bin | -]
//   mptconv external (--internal INT.bin OLD.bin | --memory FILE | codeplugs/ENTRY.img) ...
//   mptconv --help | --version
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/terminal_keyboard.h"
#include "tools/mptconv_block_words.h"
#include "tools/mptconv_commands.h"

namespace {

// Prints the whole help text in one call, to the stream the caller names: stdout when help was
// asked for, stderr when the command line was wrong. It describes behaviour that lives in other
// files, such as option names, result codes and block outcomes, so a change there has to be
// carried over here by hand.
void usage(FILE *out)
{
    // The text is a printf format, so a percent sign added to it must be doubled. Its one
    // conversion, the %s under the block names, has no newline after it: the list from
    // block_names_help has to end its last line itself, or the paragraph on OUT.bin would run on
    // behind it. The returned string is a temporary that lives until fprintf is done, so c_str()
    // stays valid.
    std::fprintf(out,
                 "usage: mptconv internal (IN.bin | --memory FILE) [OUT.bin | -]\n"
                 "       mptconv external (--internal INT.bin OLD.bin | --memory FILE |\n"
                 "                        codeplugs/ENTRY.img) [--image FILE]\n"
                 "                        [--time YYYY-MM-DDTHH:MM] [OUT.bin | -]\n"
                 "       mptconv --help | --version\n"
                 "What the upgrade would do with a radio's personalisation, on saved memory\n"
                 "images and with no radio attached.\n"
                 "internal  identifies the radio from a saved internal EEPROM image (512 bytes)\n"
                 "          and converts it to the new layout. Prints MODEL <model> TYPE <n>,\n"
                 "          one line WRITE <address> <bytes> for each write the radio would\n"
                 "          receive, in order, OUT and RESULT <code>. OUT.bin (the converted\n"
                 "          image, 512 bytes) is written only when the result is 0. A block\n"
                 "          that fails its checksum is named on standard error (RESULT 205).\n"
                 "external  converts a saved external codeplug OLD.bin (8192 bytes, radio\n"
                 "          addresses 0x0200-0x21FF, e.g. a backup orig_ext.img) as the\n"
                 "          upgrade would. An entry of the archive codeplugs/ goes alone: the\n"
                 "          internal EEPROM archived beside it (.int.img) is taken, named on a\n"
                 "          line INTERNAL <file>; an internal EEPROM of another radio (its\n"
                 "          serial and model number not the codeplug's) is refused.\n"
                 "          Prints VERSION <layout> and how that layout is converted, then\n"
                 "          for each block\n"
                 "          BLOCK <name> <address> <what became of it> - <what the block is>:\n"
                 "            kept       the radio's block stays as it was\n"
                 "            converted  the new software's block, from the default codeplug\n"
                 "            damaged    the radio's block failed its test (the reason in\n"
                 "                       brackets); the default codeplug's block is put in\n"
                 "            placed     taken from the default codeplug (new in this layout,\n"
                 "                       or the default's frame around the radio's blocks)\n"
                 "            failed     a block the conversion needs failed its test\n"
                 "          then END <address> (the used area) or UNCONVERTIBLE <block>\n"
                 "          <address> <why>; SUMMARY (the entries of personalisation kept, or\n"
                 "          why the default codeplug goes in, and where the archive keeps the\n"
                 "          original); OUT (what OUT.bin holds); and\n"
                 "          RESULT <code>. OUT.bin is the converted codeplug (0x0200 up to\n"
                 "          END) as the upgrade programs it, or for RESULT 207 (unconvertible)\n"
                 "          the default codeplug with this radio's identity, which goes in\n"
                 "          instead.\n"
                 "Block names of the codeplug:\n"
                 "%s"
                 "OUT.bin - writes the image to standard output and the lines to standard\n"
                 "error; without OUT.bin only the lines are printed. An OUT.bin that is a\n"
                 "directory, a device or a FIFO is refused and left as it is.\n"
                 "Options of internal:\n"
                 "  --memory FILE        a simulated radio's memory file (radiosim --memory):\n"
                 "                       its internal EEPROM, in place of IN.bin\n"
                 "Options of external:\n"
                 "  --internal INT.bin   the radio's saved internal EEPROM (512 bytes), whose\n"
                 "                       identity goes into the codeplug's header; needed\n"
                 "                       without --memory unless OLD.bin is an archive entry\n"
                 "  --memory FILE        a simulated radio's memory file (radiosim --memory):\n"
                 "                       its internal EEPROM and codeplug, in place of INT.bin\n"
                 "                       and OLD.bin\n"
                 "  --image FILE         the packed image file that holds the default codeplug,\n"
                 "                       checked as at start-up (mpt_stg4.img of this directory)\n"
                 "  --time YYYY-MM-DDTHH:MM\n"
                 "                       the date and time written into the header (now, local\n"
                 "                       time)\n"
                 "Options of every command:\n"
                 "  --help, --version    print this text or the release, and exit\n"
                 "Exit status 0 for RESULT 0, 1 otherwise, 2 for a wrong command line.\n",
                 block_names_help("  ").c_str());
}

}  // namespace

// Dispatches on the first argument alone, so the subcommand has to come before its options:
// "mptconv --memory FILE internal" ends in the usage and status 2. Otherwise the subcommand's
// return value becomes the exit status.
int main(int argc, char **argv)
{
    // Answered before anything else, wherever they stand.
    for (int i = 1; i < argc; ++i) {
        // The scan also sees the values of options: "mptconv external --image --help" prints the
        // help and does not take "--help" as a file name. When both --help and --version are
        // given, the one further left is answered. The loop returns before the clean-up of
        // temporary files below, so asking for help removes none.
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
    // Installed before either subcommand runs, so that no temporary file of this run can exist
    // while the handlers are still missing.
    install_terminal_signal_handlers(remove_temporary_files_now);
    // argc is tested first because without arguments argv[1] is a null pointer, which strcmp must
    // not get. Count and vector shift by one, so the subcommand has its own name at index 0 and
    // its first argument at index 1, where split() in mptconv_arguments.cpp starts: "mptconv
    // internal a.bin b.bin" has argc 4 here and hands on 3.
    if (argc >= 2 && std::strcmp(argv[1], "internal") == 0)
        return mptconv_internal(argc - 1, argv + 1);
    if (argc >= 2 && std::strcmp(argv[1], "external") == 0)
        return mptconv_external(argc - 1, argv + 1);
    // Reached with no argument and with a first word that is neither subcommand. The text goes to
    // stderr, so a pipe on standard output gets nothing.
    usage(stderr);
    // The same number as EXIT_USAGE in mptconv_arguments.h and as the last line of the usage text;
    // the three have to change together.
    return 2;
}
