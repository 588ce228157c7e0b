// The command lines of mptconv's subcommands. A wrong one is refused with a
// line that says what is wrong ("mptconv: --time 2026-02-30T08:00: February
// 2026 has no day 30") before the usage; nothing is read or written then.
#ifndef TOOLS_MPTCONV_ARGUMENTS_H
#define TOOLS_MPTCONV_ARGUMENTS_H

#include <string>

#include "platform/clock.h"

// Exit status for a wrong command line.
constexpr int EXIT_USAGE = 2;

// mptconv internal (IN.bin | --memory FILE) [OUT.bin | -]
struct InternalArguments {
    const char *in = nullptr;      // IN.bin, or nullptr with --memory
    const char *memory = nullptr;  // the simulated radio's memory file
    const char *out = nullptr;     // nullptr: no OUT
};
bool read_internal_arguments(int argc, char **argv, InternalArguments &a);

// mptconv external (--internal INT.bin OLD.bin | --memory FILE | codeplugs/ENTRY.img)
//                  [--image FILE] [--time YYYY-MM-DDTHH:MM] [OUT.bin | -]
// Without --internal and --memory, OLD.bin is an entry of the archive.
struct ExternalArguments {
    const char *internal = nullptr;
    const char *old = nullptr;
    const char *memory = nullptr;
    const char *out = nullptr;
    std::string image;
    bool time_given = false;
    LocalTime when{};
};
bool read_external_arguments(int argc, char **argv, ExternalArguments &a);

// YYYY-MM-DDTHH:MM naming a minute that exists; otherwise false and what is
// wrong in why.
bool read_time(const char *text, LocalTime &when, std::string &why);

#endif
