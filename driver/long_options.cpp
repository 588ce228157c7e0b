#include "driver/long_options.h"

#include <cstring>

namespace {

// The value of "--name VALUE" or "--name=VALUE" at argv[i]; i moves past what
// was taken. false when arg is not the option.
bool take_valued(const char *name, int argc, char **argv, int &i, std::string &value, std::string &error)
{
    const char *arg = argv[i];
    const size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0) return false;
    if (arg[n] == '=') {
        value = arg + n + 1;
    } else if (arg[n] != '\0') {
        return false;
    } else if (i + 1 < argc) {
        value = argv[++i];
    } else {
        value.clear();
    }
    if (value.empty()) error = std::string(name) + " needs a value";
    return true;
}

}  // namespace

LongOptions take_long_options(int argc, char **argv, bool with_trace)
{
    LongOptions options;
    if (argc > 0) options.rest.push_back(argv[0]);
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--help") == 0) {
            options.help = true;
        } else if (std::strcmp(arg, "--version") == 0) {
            options.version = true;
        } else if (std::strcmp(arg, "--list-ports") == 0) {
            options.list_ports = true;
        } else if (std::strcmp(arg, "--verify") == 0) {
            options.verify = true;
        } else if (take_valued("--port", argc, argv, i, options.port, options.error)) {
        } else if (with_trace && take_valued("--trace", argc, argv, i, options.trace, options.error)) {
        } else {
            options.rest.push_back(argv[i]);
        }
    }
    options.rest.push_back(nullptr);
    return options;
}
