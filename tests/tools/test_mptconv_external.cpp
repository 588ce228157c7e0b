// mptconv external run as a technician runs it: codeplugs of every layout made
// by the builder, the packed image file that mkimage --pattern makes, a fixed
// time; the lines printed and OUT.bin against the conversion's expectations,
// and the inputs it refuses.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sim/codeplug_builder.h"
#include "tests/codeplug/ext_expectations.h"
#include "tests/support/program_runner.h"
#include "tests/support/scratch_dir.h"

namespace {

const std::string MPTCONV = MPT_BINARY_DIR "/mptconv";
const std::string MKIMAGE = MPT_BINARY_DIR "/mkimage";
const char *const TIME = "2026-12-24T08:41";  // as WHEN_BCD
constexpr size_t PACKED_SIZE = 1902597;
constexpr size_t DEFAULT_SLOT = 0x8804;

class MptconvExternal : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        ASSERT_EQ(run_program(MKIMAGE, {"--pattern", "-o", "mpt_stg4.img"}, scratch.path(), {}).status, 0);
        Bytes internal(512, 0x00);
        std::copy(RADIO_IDENTITY.begin(), RADIO_IDENTITY.end(), internal.begin() + 4);
        write_file("int.bin", internal);
    }

    void write_file(const std::string &name, const Bytes &bytes) const
    {
        std::ofstream(scratch.file(name), std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    bool exists(const std::string &name) const { return std::ifstream(scratch.file(name)).good(); }
    Bytes read_file(const std::string &name) const
    {
        std::ifstream in(scratch.file(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ProgramRun run(const std::vector<std::string> &args) const
    {
        std::vector<std::string> all = {"external"};
        all.insert(all.end(), args.begin(), args.end());
        return run_program(MPTCONV, all, scratch.path(), {});
    }
    ProgramRun convert(const Bytes &old) const
    {
        write_file("old.bin", old);
        std::remove(scratch.file("out.bin").c_str());
        return run({"--internal", "int.bin", "--time", TIME, "old.bin", "out.bin"});
    }

    ScratchDir scratch{false};
    const BuiltCodeplug def = build_default_codeplug();
};

std::string hex2(unsigned value, int digits)
{
    char text[8];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::string block_lines(const Expected &e)
{
    std::string lines;
    for (const std::string &b : e.blocks) lines += "BLOCK " + b + "\n";
    return lines;
}

CodeplugProfile profile(uint8_t version, unsigned entries, const char *spoiled = "")
{
    CodeplugProfile p;
    p.version = version;
    p.entries = entries;
    p.w_42_wide = version >= 0x32;
    p.spoiled = spoiled;
    return p;
}

TEST_F(MptconvExternal, PrintsTheHandledBlocksAndWritesTheConvertedUsedArea)
{
    const CodeplugProfile cases[] = {
        profile(0x36, 1), profile(0x36, 3), profile(0x34, 0), profile(0x33, 2),
        profile(0x30, 2), profile(0x30, 1, "S_6"),
    };
    for (const CodeplugProfile &p : cases) {
        SCOPED_TRACE(testing::Message() << "version " << std::hex << int(p.version) << ", N = " << p.entries);
        const BuiltCodeplug old = build_codeplug(p);
        const ProgramRun r = convert(old.bytes);
        const Expected e = expect_conversion(old, def, p);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "VERSION " + hex2(p.version, 2) + "\n" + block_lines(e) + "END " + hex2(e.end, 4) +
                             "\nRESULT 0\n");
        EXPECT_EQ(read_file("out.bin"), Bytes(e.bytes.begin(), e.bytes.begin() + (e.end - 0x200)));
    }
}

TEST_F(MptconvExternal, AnUnconvertibleCodeplugGivesTheStampedDefault)
{
    const CodeplugProfile cases[] = {profile(0x36, 1, "Q#0"), profile(0x30, 1, "T#0"), profile(0x35, 1)};
    const Expected stamped = expect_stamped_default(def, DEFAULT_ROW_SIZE);
    for (const CodeplugProfile &p : cases) {
        SCOPED_TRACE(testing::Message() << "version " << std::hex << int(p.version) << " " << p.spoiled);
        const BuiltCodeplug old = build_codeplug(p);
        const std::string at = hex2(old.address(p.spoiled), 4);
        const std::string last_lines =
            p.spoiled.empty() ? "UNCONVERTIBLE HDR 0200 layout version 0x35 has no conversion\nRESULT 207\n"
                              : "BLOCK " + p.spoiled + " " + at + " failed\nUNCONVERTIBLE " + p.spoiled + " " + at +
                                    " checksum wrong\nRESULT 207\n";
        const ProgramRun r = convert(old.bytes);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out.rfind("VERSION " + hex2(p.version, 2) + "\nBLOCK HDR 0200 ", 0), 0u) << r.out;
        ASSERT_GE(r.out.size(), last_lines.size());
        EXPECT_EQ(r.out.substr(r.out.size() - last_lines.size()), last_lines);
        EXPECT_EQ(read_file("out.bin"), Bytes(stamped.bytes.begin(), stamped.bytes.begin() + DEFAULT_ROW_SIZE));
    }
}

TEST_F(MptconvExternal, WithoutTimeTheHeaderHoldsTheLocalTime)
{
    write_file("old.bin", build_codeplug(profile(0x36, 1)).bytes);
    auto bcd_now = [] {
        const std::time_t now = std::time(nullptr);
        std::tm t{};
        localtime_r(&now, &t);
        const int fields[] = {t.tm_year % 100, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min};
        Bytes bcd;
        for (int f : fields) bcd.push_back(static_cast<uint8_t>((f / 10) << 4 | (f % 10)));
        return bcd;
    };
    const Bytes before = bcd_now();
    const ProgramRun r = run({"--internal", "int.bin", "old.bin", "out.bin"});
    const Bytes after = bcd_now();
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes out = read_file("out.bin");
    const Bytes date(out.begin() + 0x28, out.begin() + 0x2D);
    EXPECT_TRUE(date == before || date == after);
}

TEST_F(MptconvExternal, InputsThatCannotBeUsedGiveTheirCodeAndNoOutput)
{
    const Bytes old = build_codeplug(profile(0x36, 1)).bytes;
    write_file("old.bin", old);
    write_file("short.bin", Bytes(old.begin(), old.end() - 1));
    Bytes longer = old;
    longer.push_back(0xFF);
    write_file("long.bin", longer);
    write_file("int511.bin", Bytes(511, 0));
    const Bytes packed = read_file("mpt_stg4.img");
    ASSERT_EQ(packed.size(), PACKED_SIZE);
    write_file("cut.img", Bytes(packed.begin(), packed.end() - 1));
    Bytes stamp = packed;
    stamp[3] ^= 0x01;
    stamp[DEFAULT_SLOT] ^= 0x01;  // the XOR still zero: only the stamp is wrong
    write_file("stamp.img", stamp);
    Bytes damaged = packed;
    damaged[DEFAULT_SLOT + 0x300] ^= 0x10;
    write_file("damaged.img", damaged);

    struct Case { const char *what; std::vector<std::string> args; int result; } cases[] = {
        {"no internal EEPROM", {"--internal", "none.bin", "old.bin", "out.bin"}, 206},
        {"an internal EEPROM of 511 bytes", {"--internal", "int511.bin", "old.bin", "out.bin"}, 206},
        {"no codeplug", {"--internal", "int.bin", "none.bin", "out.bin"}, 206},
        {"a codeplug of 8191 bytes", {"--internal", "int.bin", "short.bin", "out.bin"}, 206},
        {"a codeplug of 8193 bytes", {"--internal", "int.bin", "long.bin", "out.bin"}, 206},
        {"no image file", {"--internal", "int.bin", "--image", "none.img", "old.bin", "out.bin"}, 40},
        {"an image file a byte short", {"--internal", "int.bin", "--image", "cut.img", "old.bin", "out.bin"}, 100},
        {"an image file of another stamp", {"--internal", "int.bin", "--image", "stamp.img", "old.bin", "out.bin"}, 101},
        {"a damaged image file", {"--internal", "int.bin", "--image", "damaged.img", "old.bin", "out.bin"}, 102},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const ProgramRun r = run(k.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "RESULT " + std::to_string(k.result) + "\n");
        EXPECT_FALSE(exists("out.bin"));
        EXPECT_FALSE(exists("out.bin.part"));
    }
}

TEST_F(MptconvExternal, AWrongCommandLineIsRefusedWithItsUsage)
{
    write_file("old.bin", build_codeplug(profile(0x36, 1)).bytes);
    const std::vector<std::vector<std::string>> refused = {
        {"old.bin", "out.bin"},
        {"--internal", "int.bin"},
        {"--internal", "int.bin", "old.bin", "out.bin", "more.bin"},
        {"--internal", "int.bin", "--time", "2026-12-24 08:41", "old.bin", "out.bin"},
        {"--internal", "int.bin", "--time", "2026-12-24T24:00", "old.bin", "out.bin"},
        {"--internal", "int.bin", "--time", "2026-12-24T08:41Z", "old.bin", "out.bin"},
        {"--internal", "int.bin", "--colour", "old.bin", "out.bin"},
        {"--internal"},
    };
    for (const auto &args : refused) {
        SCOPED_TRACE(testing::PrintToString(args));
        const ProgramRun r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("usage: mptconv external"), std::string::npos);
        EXPECT_FALSE(exists("out.bin"));
    }
}

// OUT a file, "-" for standard output (the report on standard error), or left
// out to see the report alone; never put in place of what is not a regular
// file.
TEST_F(MptconvExternal, OutIsAFileOrStandardOutputForDashOrLeftOutAndNeverReplacesAnythingElse)
{
    write_file("old.bin", build_codeplug(profile(0x36, 1)).bytes);
    const std::vector<std::string> in = {"--internal", "int.bin", "--time", TIME, "old.bin"};
    auto with = [&](std::vector<std::string> args, const std::vector<std::string> &out) {
        args.insert(args.end(), out.begin(), out.end());
        return args;
    };
    const ProgramRun to_file = run(with(in, {"out.bin"}));
    ASSERT_EQ(to_file.status, 0) << to_file.err;
    const Bytes converted = read_file("out.bin");
    std::remove(scratch.file("out.bin").c_str());

    const ProgramRun piped = run(with(in, {"-"}));
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, std::string(converted.begin(), converted.end()));
    EXPECT_EQ(piped.err, to_file.out);
    const ProgramRun printed = run(in);
    EXPECT_EQ(printed.status, 0);
    EXPECT_EQ(printed.out, to_file.out);
    EXPECT_FALSE(exists("out.bin"));
    EXPECT_FALSE(exists("-"));

    ASSERT_EQ(mkdir(scratch.file("folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(scratch.file("pipe").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/null", scratch.file("null").c_str()), 0);
    for (const std::string out : {"folder", "pipe", "null"}) {
        SCOPED_TRACE(out);
        struct stat before {}, after {};
        lstat(scratch.file(out).c_str(), &before);
        const ProgramRun r = run(with(in, {out}));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "RESULT 206\n");
        EXPECT_NE(r.err.find(out + " exists and is not a regular file"), std::string::npos) << r.err;
        lstat(scratch.file(out).c_str(), &after);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
}

}  // namespace
