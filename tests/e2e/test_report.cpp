// mptupg --report over the service logs of two PCs in different time zones:
// one row per radio, the latest attempt in UTC deciding, in each of its
// three forms; a line of an earlier release (no offset: local time), a
// damaged line, and --since.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/scratch_dir.h"

namespace {

const std::string MPTUPG = std::string(MPT_BINARY_DIR) + "/mptupg";

const char *const OLD_HEADER =
    "start\tseconds\tserial\tmodel\ttype\tflash\tfrom\treached\tresult\twords\tcodeplug\tarchive\twhy"
    "\tport\trelease\tstamp\tcame_from\tprogrammed\tdetail\tfrom_step\treached_step\tverified\tlink_speed\n";
const char *const HEADER =
    "start\tseconds\tserial\tmodel\ttype\tflash\tfrom\treached\tresult\twords\tcodeplug\tarchive\twhy"
    "\tport\trelease\tstamp\tcame_from\tprogrammed\tdetail\tfrom_step\treached_step\tverified\tlink_speed"
    "\tutc_offset\thost\tuser\n";

// One attempt's line: the fields that matter here, the others "-".
struct Attempt {
    std::string start, serial, flash, reached, result, words, codeplug, why, came_from, programmed, verified, offset,
        host, user;
};

std::string line_of(const Attempt &a, bool with_new_columns)
{
    std::string line = a.start + "\t10.0\t" + a.serial + "\tQX4MJ08D6A00\t3\t" + a.flash + "\t0\t" + a.reached + "\t" +
                       a.result + "\t" + a.words + "\t" + a.codeplug + "\t-\t" + a.why + "\t/dev/ttyUSB0\t1.0\t-\t" +
                       a.came_from + "\t" + a.programmed + "\t-\tnot begun\t-\t" + a.verified + "\t19200";
    if (with_new_columns) line += "\t" + a.offset + "\t" + a.host + "\t" + a.user;
    return line + "\n";
}

const std::string OLD_SOFTWARE = "4712-004-00101";
const std::string NEW_SOFTWARE = "4712-004-00201";
const std::string VERIFIED = "internal EEPROM, codeplug, upgrade record";

// The depot's two benches. Radio 1: part-way on bench A (10:00 at +01:00,
// 09:00 UTC), then upgraded on bench B (06:00 at -05:00, 11:00 UTC): by the
// benches' own clocks the part-way attempt would look the later one.
// Radio 2: declined on bench B at 13:00 UTC, and failed in a line of an
// earlier release on bench A at 12:00 of this PC's time (the test's TZ is
// EST5: 17:00 UTC), which is the later one. Radio 3 is in bench A alone,
// with an escape sequence in why its codeplug did not convert; one of bench B's lines is cut short.
struct Depot {
    ScratchDir root{false};
    std::string bench_a = root.file("bench-a");
    std::string bench_b = root.file("bench-b");

    Depot()
    {
        std::filesystem::create_directory(bench_a);
        std::filesystem::create_directory(bench_b);
        std::ofstream a(bench_a + "/mptupg.log", std::ios::binary);
        a << OLD_HEADER
          << line_of({"2026-03-04 12:00:00", "0000000002", OLD_SOFTWARE, "0", "33", "No reply", "-", "-",
                      OLD_SOFTWARE, "-", "-", "", "", ""}, false)
          << HEADER
          << line_of({"2026-03-04 10:00:00", "0000000001", OLD_SOFTWARE, "2", "33", "No reply", "-", "-",
                      OLD_SOFTWARE, "-", "-", "+01:00", "bench-a", "alice"}, true)
          << line_of({"2026-03-04 10:30:00", "0000000003", OLD_SOFTWARE, "6", "207", "Upgrade completed",
                      "default", "block 0x0212 at 0x4100: \x1b[2Jlength past the end", OLD_SOFTWARE, NEW_SOFTWARE,
                      VERIFIED, "+01:00", "bench-a", "alice"}, true);
        std::ofstream b(bench_b + "/mptupg.log", std::ios::binary);
        b << HEADER
          << line_of({"2026-03-04 06:00:00", "0000000001", "-", "6", "0", "Upgrade completed", "converted", "-",
                      OLD_SOFTWARE, NEW_SOFTWARE, VERIFIED, "-05:00", "bench-b", "bob"}, true)
          << "2026-03-04 06:10:00\t3.0\t00000000\n"  // the PC lost power while writing this
          << line_of({"2026-03-04 08:00:00", "0000000002", OLD_SOFTWARE, "0", "201", "Declined", "-", "-",
                      OLD_SOFTWARE, "-", "-", "-05:00", "bench-b", "bob"}, true);
    }

    ProgramRun report(std::vector<std::string> options) const
    {
        options.insert(options.begin(), "--report");
        options.push_back(bench_a);
        options.push_back(bench_b);
        return run_program(MPTUPG, options, root.path(), {{"TZ", "EST5"}});
    }
};

// A flat JSON object of strings, numbers and nulls: enough for one line of
// the report, and strict, so that a line that is not JSON fails the test.
using JsonObject = std::map<std::string, std::string>;  // null as "null", numbers as digits

bool parse_json_string(const std::string &s, size_t &i, std::string &out)
{
    if (s[i] != '"') return false;
    for (++i; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"') {
            ++i;
            return true;
        }
        if (c < 0x20) return false;
        if (c != '\\') {
            out += static_cast<char>(c);
            continue;
        }
        if (++i >= s.size()) return false;
        switch (s[i]) {
        case '"': case '\\': case '/': out += s[i]; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'u': {
            if (i + 4 >= s.size()) return false;
            const long code = std::stol(s.substr(i + 1, 4), nullptr, 16);
            if (code >= 0x80) return false;  // not needed here
            out += static_cast<char>(code);
            i += 4;
            break;
        }
        default: return false;
        }
    }
    return false;
}

bool parse_json_line(const std::string &s, JsonObject &object)
{
    size_t i = 0;
    if (s.empty() || s[i++] != '{') return false;
    while (i < s.size()) {
        std::string name, value;
        if (!parse_json_string(s, i, name) || i >= s.size() || s[i++] != ':') return false;
        if (s[i] == '"') {
            if (!parse_json_string(s, i, value)) return false;
        } else if (s.compare(i, 4, "null") == 0) {
            value = "null";
            i += 4;
        } else {
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') value += s[i++];
            if (value.empty()) return false;
        }
        if (object.count(name) != 0) return false;
        object[name] = value;
        if (i < s.size() && s[i] == ',') {
            ++i;
            continue;
        }
        return i + 1 == s.size() && s[i] == '}';
    }
    return false;
}

std::vector<std::string> lines_of(const std::string &text, const char *end = "\n")
{
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t next; (next = text.find(end, at)) != std::string::npos; at = next + std::strlen(end))
        lines.push_back(text.substr(at, next - at));
    return lines;
}

std::map<std::string, JsonObject> json_rows(const std::string &out)
{
    std::map<std::string, JsonObject> rows;
    for (const std::string &line : lines_of(out)) {
        JsonObject object;
        EXPECT_TRUE(parse_json_line(line, object)) << line;
        EXPECT_EQ(rows.count(object["serial"]), 0u) << "two rows for " << object["serial"];
        rows[object["serial"]] = object;
    }
    return rows;
}

TEST(Report, JsonRowPerRadioLatestAttemptInUtc)
{
    const Depot depot;
    const ProgramRun run = depot.report({"--format", "json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("1 damaged line"), std::string::npos) << run.err;
    auto rows = json_rows(run.out);
    ASSERT_EQ(rows.size(), 3u) << run.out;

    JsonObject &one = rows["0000000001"];
    EXPECT_EQ(one["outcome"], "upgraded");
    EXPECT_EQ(one["attempts"], "2");
    EXPECT_EQ(one["software_before"], OLD_SOFTWARE);
    EXPECT_EQ(one["software_after"], NEW_SOFTWARE);
    EXPECT_EQ(one["codeplug"], "converted");
    EXPECT_EQ(one["verified"], VERIFIED);
    EXPECT_EQ(one["host"], "bench-b");
    EXPECT_EQ(one["user"], "bob");
    EXPECT_EQ(one["first"], "2026-03-04T10:00:00+01:00");
    EXPECT_EQ(one["last"], "2026-03-04T06:00:00-05:00");
    EXPECT_EQ(one["last_utc"], "2026-03-04T11:00:00Z");
    EXPECT_EQ(one["log"], depot.bench_b + "/mptupg.log");

    // The earlier release's line is local time here: 17:00 UTC, after the decline.
    JsonObject &two = rows["0000000002"];
    EXPECT_EQ(two["outcome"], "failed");
    EXPECT_EQ(two["code"], "33");
    EXPECT_EQ(two["last_utc"], "2026-03-04T17:00:00Z");
    EXPECT_EQ(two["host"], "null");

    JsonObject &three = rows["0000000003"];
    EXPECT_EQ(three["outcome"], "upgraded_with_default_codeplug");
    // Escaped on the wire, whole in the value.
    EXPECT_EQ(three["codeplug_why"], "block 0x0212 at 0x4100: \x1b[2Jlength past the end");
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
}

TEST(Report, TextAndCsvTellTheSameRows)
{
    const Depot depot;
    const ProgramRun text = depot.report({});
    ASSERT_EQ(text.status, 0) << text.err;
    for (const std::string &line : lines_of(text.out)) EXPECT_LE(line.size(), 80u) << line;
    EXPECT_EQ(text.out.find('\x1b'), std::string::npos);
    // One row each, the latest attempts last: radio 3 (09:30 UTC), 1 (11:00), 2 (17:00).
    const size_t three = text.out.find("0000000003  QX4MJ08D6A00  upgraded, default codeplug");
    const size_t one = text.out.find("0000000001  QX4MJ08D6A00  upgraded ");
    const size_t two = text.out.find("0000000002  QX4MJ08D6A00  failed, code 33");
    ASSERT_NE(three, std::string::npos) << text.out;
    ASSERT_NE(one, std::string::npos) << text.out;
    ASSERT_NE(two, std::string::npos) << text.out;
    EXPECT_LT(three, one);
    EXPECT_LT(one, two);
    EXPECT_EQ(text.out.find("0000000001", one + 1), std::string::npos);
    EXPECT_NE(text.out.find("PC bench-b, user bob"), std::string::npos);
    EXPECT_NE(text.out.find("  not converted: block 0x0212 at 0x4100: \\x1B[2Jlength past the end\n"), std::string::npos);
    EXPECT_NE(text.out.find("3 radios, 5 attempts; 1 damaged line left out"), std::string::npos) << text.out;

    const ProgramRun csv = depot.report({"--format=csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const std::vector<std::string> rows = lines_of(csv.out, "\r\n");
    ASSERT_EQ(rows.size(), 4u) << csv.out;
    EXPECT_EQ(rows[0].rfind("serial,model,outcome,code,words,", 0), 0u) << rows[0];
    EXPECT_EQ(rows[2].rfind("0000000001,QX4MJ08D6A00,upgraded,0,Upgrade completed,6,", 0), 0u) << rows[2];
    EXPECT_NE(rows[2].find(",\"" + VERIFIED + "\","), std::string::npos) << rows[2];
    EXPECT_NE(rows[2].find(",bench-b,bob,"), std::string::npos) << rows[2];
    EXPECT_NE(rows[1].find("0x4100: \\x1B[2Jlength"), std::string::npos) << rows[1];
}

TEST(Report, SinceLeavesEarlierAttemptsOut)
{
    const Depot depot;
    const ProgramRun run = depot.report({"--format", "json", "--since", "2026-03-04 10:00+00:00"});
    ASSERT_EQ(run.status, 0) << run.err;
    auto rows = json_rows(run.out);
    ASSERT_EQ(rows.size(), 2u) << run.out;  // radio 3's only attempt was at 09:30 UTC
    EXPECT_EQ(rows["0000000001"]["attempts"], "1");
    EXPECT_EQ(rows["0000000001"]["first_utc"], "2026-03-04T11:00:00Z");
    EXPECT_EQ(rows["0000000002"]["attempts"], "2");
}

TEST(Report, WrongCommandLinesAndMissingLogs)
{
    const Depot depot;
    struct Case {
        std::vector<std::string> options;
        int status;
        const char *words;
    } cases[] = {
        {{"--format", "xml"}, 2, "--format is text, csv or json"},
        {{"--since", "yesterday"}, 2, "--since takes a date"},
        {{"-B9"}, 2, "--report takes logs and directories"},
        {{depot.root.file("nowhere")}, 1, "cannot read the service log"},
    };
    for (const Case &c : cases) {
        const ProgramRun run = depot.report(c.options);
        EXPECT_EQ(run.status, c.status) << c.words;
        EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    const ProgramRun alone = run_program(MPTUPG, {"--format", "csv"}, depot.root.path(), {});
    EXPECT_EQ(alone.status, 2);
}

}  // namespace
