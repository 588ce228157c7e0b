// The long options of mptupg and mptcmd, taken out of the arguments before the
// -B<c> / -C2 scan sees them, wherever they stand: --help, --version,
// --list-ports, --verify, --port PATH (or --port=PATH), for mptcmd --trace FILE and for
// mptupg --accept-default-codeplug, --summary [LOG], --station and
// --bundle SERIAL, --inspect, --report with --format and --since. A
// long option the program does not know (a mistyped --prot) is a usage error,
// never a silent default. The arguments left go to the scan exactly as they
// came, so an unknown single-dash option still ends it silently.
#ifndef DRIVER_LONG_OPTIONS_H
#define DRIVER_LONG_OPTIONS_H

#include <string>
#include <vector>

struct LongOptions {
    bool help = false;
    bool version = false;
    bool list_ports = false;
    bool accept_default_codeplug = false;  // mptupg's --accept-default-codeplug
    bool verify = false;        // read back what every write put in the radio, FLASH too
    bool station = false;       // mptupg --station PORT...: several ports at once
    bool inspect = false;       // mptupg --inspect: look at each radio, write nothing to it
    bool report = false;        // mptupg --report [LOG|DIR]...: one row per radio
    std::string format;         // --format text|csv|json of --report; empty: text
    std::string since;          // --since DATE of --report; empty: every attempt
    std::string port;           // the device named with --port; empty: none
    std::string trace;          // the file named with --trace; empty: none
    std::string summary;        // mptupg --summary [LOG]: the log to summarise
                                // (mptupg.log when none is named); empty: not asked
    std::string bundle;         // mptupg --bundle SERIAL: the radio's support bundle; empty: not asked
    std::string error;          // the first usage error (an unknown long option,
                                // one without its value); empty: none
    std::vector<char *> rest;   // argv[0] and the arguments not taken, then nullptr
    int rest_count() const { return static_cast<int>(rest.size()) - 1; }
};

// for_mptcmd: the options of mptcmd (--trace FILE), else those of mptupg.
LongOptions take_long_options(int argc, char **argv, bool for_mptcmd);

#endif
