/*
 * Turns the subcommands' command lines into argument structs without opening a file. split() first
 * sorts the words into options with values and plain files; the two readers then check the
 * combination and give the files their meaning by position. A refusal prints its reason and the
 * usage and returns false, possibly with the struct half filled, so callers may use it only after
 * true. The char pointers in the structs point into argv and are not copies.
 */
#include "tools/mptconv_arguments.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "images/fileinfo.h"
#include "upgrade/codeplug_archive.h"

namespace {

constexpr const char *INTERNAL_USAGE = "usage: mptconv internal (IN.bin | --memory FILE) [OUT.bin | -]\n";
constexpr const char *EXTERNAL_USAGE =
    "usage: mptconv external (--internal INT.bin OLD.bin | --memory FILE | codeplugs/ENTRY.img)\n"
    "                        [--image mpt_stg4.img] [--time YYYY-MM-DDTHH:MM] [OUT.bin | -]\n";
constexpr const char *TIME_FORM = "YYYY-MM-DDTHH:MM";
// Length of the form above: 4+1+2+1+2 for the date, 1 for the T, 2+1+2 for the time.
constexpr size_t TIME_LENGTH = 16;

const char *const MONTHS[] = {"January", "February", "March",     "April",   "May",      "June",
                              "July",    "August",   "September", "October", "November", "December"};

// Returns false in every case, so that a reader can print and leave in one statement. The usage
// strings end with their own newline.
bool refuse(const char *usage, const std::string &why)
{
    std::fprintf(stderr, "mptconv: %s\n%s", why.c_str(), usage);
    return false;
}

// month must be 1 to 12, as it indexes the table; read_time tests it before calling. The century
// rule makes 2000 a leap year and 2100 not.
int days_in_month(int year, int month)
{
    static const int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : DAYS[month - 1];
}

// text must have at least TIME_LENGTH characters. Letters of the form out of "YMDHm" stand for a
// digit, and everything else has to match literally: "2026-12-24 08:41" fails at index 10, where
// the form has the T.
bool digits_at(const char *text, const char *form)
{
    for (size_t i = 0; i < TIME_LENGTH; ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (std::strchr("YMDHm", form[i]) != nullptr ? !digit : text[i] != form[i]) return false;
    }
    return true;
}

// The options and the files of a command line, as they stand.
struct Split {
    std::vector<std::pair<std::string, const char *>> options;
    std::vector<const char *> files;
};

// Options and files may be mixed in any order. Each known option takes a value, and repeats are
// let through for the readers to refuse.
bool split(int argc, char **argv, const std::vector<std::string> &known, const char *usage, Split &s)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // A lone "-" falls through to the files, as it means standard output. A file whose name
        // begins with a dash has to be given as "./-name".
        if (argument.rfind("--", 0) == 0 || (argument.size() > 1 && argument[0] == '-')) {
            bool found = false;
            for (const std::string &k : known) found = found || k == argument;
            if (!found) return refuse(usage, "unknown option " + argument);
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                return refuse(usage, argument + " needs a value");
            // The increment steps over the value, so it is not looked at again as a file or an
            // option. A value may itself start with a dash.
            s.options.emplace_back(argument, argv[++i]);
        } else if (argument.empty()) {
            return refuse(usage, "an empty file name");
        } else {
            // Keeps the argv pointer, since the local string is gone after this round.
            s.files.push_back(argv[i]);
        }
    }
    return true;
}

std::string too_many(bool memory, const char *extra)
{
    return std::string("one file too many: ") + extra +
           (memory ? " (with --memory the memory file holds the input; only OUT.bin follows)" : "");
}

}  // namespace

bool read_time(const char *text, LocalTime &when, std::string &why)
{
    const std::string given = std::string("--time ") + text + ": ";
    // The length is tested first, because digits_at reads 16 characters without looking for the
    // end.
    if (std::strlen(text) != TIME_LENGTH || !digits_at(text, "YYYY-MM-DDTHH:mm")) {
        why = given + "not of the form " + TIME_FORM + " (for example 2026-12-24T08:41, local time)";
        return false;
    }
    // The form check guarantees that all five numbers convert. %d reads "08" as decimal 8, where
    // %i would take it as octal.
    std::sscanf(text, "%4d-%2d-%2dT%2d:%2d", &when.year, &when.month, &when.day, &when.hour, &when.minute);
    char words[96];
    // The order of the tests matters: the month has to be in range before it indexes MONTHS and
    // the table of days. 2026-04-31 gets past it and gives "April 2026 has no day 31 (01 to 30)".
    if (when.month < 1 || when.month > 12) {
        std::snprintf(words, sizeof words, "there is no month %02d (01 to 12)", when.month);
    } else if (when.day < 1 || when.day > days_in_month(when.year, when.month)) {
        std::snprintf(words, sizeof words, "%s %04d has no day %02d (01 to %02d)", MONTHS[when.month - 1], when.year,
                      when.day, days_in_month(when.year, when.month));
    } else if (when.hour > 23) {
        std::snprintf(words, sizeof words, "there is no hour %02d (00 to 23)", when.hour);
    } else if (when.minute > 59) {
        std::snprintf(words, sizeof words, "there is no minute %02d (00 to 59)", when.minute);
    } else {
        return true;
    }
    why = given + words;
    return false;
}

bool read_internal_arguments(int argc, char **argv, InternalArguments &a)
{
    Split s;
    if (!split(argc, argv, {"--memory"}, INTERNAL_USAGE, s)) return false;
    // --memory is the one option known here, so whichever entry is last is a memory file.
    if (!s.options.empty()) a.memory = s.options.back().second;
    if (s.options.size() > 1) return refuse(INTERNAL_USAGE, "--memory is given twice");
    // Number of files that come before OUT.bin, and so also its index. "in.bin out.bin" has inputs
    // 1 and OUT at files[1]; with --memory inputs is 0 and OUT is files[0].
    const size_t inputs = a.memory != nullptr ? 0 : 1;
    if (s.files.size() < inputs) return refuse(INTERNAL_USAGE, "IN.bin, the saved internal EEPROM, is not given");
    if (s.files.size() > inputs + 1) return refuse(INTERNAL_USAGE, too_many(a.memory != nullptr, s.files[inputs + 1]));
    if (inputs == 1) a.in = s.files[0];
    if (s.files.size() > inputs) a.out = s.files[inputs];
    return true;
}

bool read_external_arguments(int argc, char **argv, ExternalArguments &a)
{
    Split s;
    if (!split(argc, argv, {"--internal", "--memory", "--image", "--time"}, EXTERNAL_USAGE, s)) return false;
    std::vector<std::string> seen;
    for (const auto &[option, value] : s.options) {
        // Looked up before the value is used, so a repeated --time is refused as a repeat even if
        // its second value is malformed.
        for (const std::string &o : seen) {
            if (o == option) return refuse(EXTERNAL_USAGE, option + " is given twice");
        }
        seen.push_back(option);
        if (option == "--internal") a.internal = value;
        if (option == "--memory") a.memory = value;
        if (option == "--image") a.image = value;
        if (option == "--time") {
            std::string why;
            if (!read_time(value, a.when, why)) return refuse(EXTERNAL_USAGE, why);
            a.time_given = true;
        }
    }
    // Empty means not given, because split() refuses an empty value.
    if (a.image.empty()) a.image = PACKED_IMAGE_FILE;
    if (a.memory != nullptr && a.internal != nullptr)
        return refuse(EXTERNAL_USAGE, "--memory gives the internal EEPROM and the codeplug; leave out --internal");
    // An entry of the archive codeplugs/ finds its radio's internal EEPROM beside it.
    if (a.memory == nullptr && a.internal == nullptr && (s.files.empty() || !is_archived_codeplug_name(s.files[0])))
        return refuse(EXTERNAL_USAGE, "--internal INT.bin (the radio's saved internal EEPROM) or --memory FILE is "
                                      "needed, unless OLD.bin is an entry of the archive codeplugs/");
    // Same positions as for internal. With neither --memory nor --internal, files[0] is known to
    // be an archive entry by now, so the missing-file test below is met only after --internal.
    const size_t inputs = a.memory != nullptr ? 0 : 1;
    if (s.files.size() < inputs) return refuse(EXTERNAL_USAGE, "OLD.bin, the saved codeplug, is not given");
    if (s.files.size() > inputs + 1) return refuse(EXTERNAL_USAGE, too_many(a.memory != nullptr, s.files[inputs + 1]));
    // Stays null with --memory, which archived_original() allows for.
    if (inputs == 1) a.old = s.files[0];
    if (s.files.size() > inputs) a.out = s.files[inputs];
    return true;
}
