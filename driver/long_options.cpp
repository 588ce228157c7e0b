#include "driver/long_options.h"

#include <cstring>

#include "servicelog/service_log.h"

namespace {

// Which program knows an option.
enum Programs { MPTUPG_ONLY = 1, MPTCMD_ONLY = 2, BOTH = MPTUPG_ONLY | MPTCMD_ONLY };

struct FlagOption {
    const char *name;
    Programs programs;
    bool LongOptions::*field;
};

struct ValuedOption {
    const char *name;
    Programs programs;
    std::string LongOptions::*field;
    // The value when none is given (the next argument then is taken only when
    // it is no option); nullptr: the value must be given.
    const char *when_absent = nullptr;
};

// Every long option, one a row.
constexpr FlagOption FLAG_OPTIONS[] = {
    {"--help", BOTH, &LongOptions::help},
    {"--version", BOTH, &LongOptions::version},
    {"--list-ports", BOTH, &LongOptions::list_ports},
    {"--accept-default-codeplug", MPTUPG_ONLY, &LongOptions::accept_default_codeplug},
    {"--verify", BOTH, &LongOptions::verify},
    {"--station", MPTUPG_ONLY, &LongOptions::station},
    {"--inspect", MPTUPG_ONLY, &LongOptions::inspect},
    {"--report", MPTUPG_ONLY, &LongOptions::report},
};

constexpr ValuedOption VALUED_OPTIONS[] = {
    {"--port", BOTH, &LongOptions::port},
    {"--trace", MPTCMD_ONLY, &LongOptions::trace},
    {"--summary", MPTUPG_ONLY, &LongOptions::summary, SERVICE_LOG_FILE},
    {"--bundle", MPTUPG_ONLY, &LongOptions::bundle},
    {"--format", MPTUPG_ONLY, &LongOptions::format},
    {"--since", MPTUPG_ONLY, &LongOptions::since},
};

bool known_to(Programs programs, bool for_mptcmd) { return (programs & (for_mptcmd ? MPTCMD_ONLY : MPTUPG_ONLY)) != 0; }

void note_error(LongOptions &options, const std::string &error)
{
    if (options.error.empty()) options.error = error;
}

// The value of "--name VALUE" or "--name=VALUE" at argv[i]; i moves past what
// was taken. false when arg is not the option.
bool take_valued(const ValuedOption &option, int argc, char **argv, int &i, LongOptions &options)
{
    const char *arg = argv[i];
    const char *name = option.name;
    std::string &value = options.*option.field;
    const size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0) return false;
    const bool next_is_value = i + 1 < argc && (option.when_absent == nullptr || argv[i + 1][0] != '-');
    if (arg[n] == '=') {
        value = arg + n + 1;
    } else if (arg[n] != '\0') {
        return false;
    } else if (next_is_value) {
        value = argv[++i];
    } else {
        value = option.when_absent != nullptr ? option.when_absent : "";
    }
    if (value.empty()) note_error(options, std::string(name) + " needs a value");
    return true;
}

// Takes the long option at argv[i] into options; false when the program does
// not know it.
bool take_known(int argc, char **argv, int &i, bool for_mptcmd, LongOptions &options)
{
    for (const FlagOption &option : FLAG_OPTIONS) {
        if (!known_to(option.programs, for_mptcmd) || std::strcmp(argv[i], option.name) != 0) continue;
        options.*option.field = true;
        return true;
    }
    for (const ValuedOption &option : VALUED_OPTIONS) {
        if (known_to(option.programs, for_mptcmd) && take_valued(option, argc, argv, i, options))
            return true;
    }
    return false;
}

// "--" followed by a name; a lone "--" is left to the scan, as any other
// argument it does not know.
bool is_long_option(const char *arg) { return arg[0] == '-' && arg[1] == '-' && arg[2] != '\0'; }

}  // namespace

LongOptions take_long_options(int argc, char **argv, bool for_mptcmd)
{
    LongOptions options;
    if (argc > 0) options.rest.push_back(argv[0]);
    for (int i = 1; i < argc; ++i) {
        if (!is_long_option(argv[i])) {
            options.rest.push_back(argv[i]);
        } else if (!take_known(argc, argv, i, for_mptcmd, options)) {
            note_error(options, std::string("unknown option ") + argv[i]);
        }
    }
    options.rest.push_back(nullptr);
    return options;
}
