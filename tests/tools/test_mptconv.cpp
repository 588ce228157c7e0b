// mptconv internal run as a technician runs it, on internal EEPROM images
// made by the builder: the lines it prints, the image it writes, and the
// files it refuses.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sim/internal_ee_builder.h"
#include "tests/codeplug/conversion_cases.h"
#include "tests/support/program_runner.h"
#include "tests/support/scratch_dir.h"
#include "upgrade/radio_tables.h"

namespace {

using namespace conversion_cases;

const std::string MPTCONV = MPT_BINARY_DIR "/mptconv";

class MptconvInternal : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(scratch.path().empty()); }

    void write_file(const std::string &name, const Bytes &bytes)
    {
        std::ofstream(scratch.file(name), std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    }
    bool exists(const std::string &name) const { return std::ifstream(scratch.file(name)).good(); }
    Bytes read_file(const std::string &name) const
    {
        std::ifstream in(scratch.file(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ProgramRun convert(const std::string &in = "in.bin") const
    {
        return run_program(MPTCONV, {"internal", in, "out.bin"}, scratch.path(), {});
    }

    ScratchDir scratch{false};
};

std::string write_lines(const std::vector<RadioWrite> &writes)
{
    std::string lines;
    for (const RadioWrite &w : writes) {
        char address[8];
        std::snprintf(address, sizeof address, "%04X", w.address);
        lines += "WRITE " + std::string(address) + " " + hex_of(w.data) + "\n";
    }
    return lines;
}

TEST_F(MptconvInternal, PrintsTheModelTheRadiosWritesAndTheResultAndWritesTheConvertedImage)
{
    for (const ConversionCase &c : CONVERSIONS) {
        SCOPED_TRACE(c.what);
        InternalEeProfile profile;
        profile.model_type = c.type;
        profile.m_8 = c.m_8;
        profile.list_entries = c.entries;
        Bytes image;
        InternalEeLayout layout;
        ASSERT_EQ(build_internal_ee(profile, image, &layout), "");
        write_file("in.bin", image);
        std::remove(scratch.file("out.bin").c_str());

        const ProgramRun run = convert();
        EXPECT_EQ(run.status, 0) << run.err;
        const Bytes out = read_file("out.bin");
        ASSERT_EQ(out.size(), image.size());
        const std::vector<RadioWrite> writes = expected_writes(c.writes, layout, out);
        EXPECT_EQ(run.out, "MODEL " + std::string(model_data[c.type].model_number) + " TYPE " + std::to_string(c.type) +
                               "\n" + write_lines(writes) + "RESULT 0\n");
        Bytes expected = image;
        for (const RadioWrite &w : writes) std::copy(w.data.begin(), w.data.end(), expected.begin() + w.address);
        EXPECT_EQ(out, expected);

        // The converted image converts to itself, with no writes.
        const ProgramRun again = convert("out.bin");
        EXPECT_EQ(again.out, "MODEL " + std::string(model_data[c.type].model_number) + " TYPE " +
                                 std::to_string(c.type) + "\nRESULT 0\n");
    }
}

TEST_F(MptconvInternal, FilesItCannotConvertGiveTheirCodeAndNoOutput)
{
    Bytes sound;
    InternalEeLayout layout;
    ASSERT_EQ(build_internal_ee(InternalEeProfile{}, sound, &layout), "");
    Bytes erased_m = sound;
    erased_m[0x03E] = 0xFF;
    erased_m[0x03F] = 0xFF;
    Bytes unknown = sound;
    unknown[0x00E] = 'Z';
    InternalEeProfile spoiled;
    spoiled.spoiled_block = "H(1)";
    Bytes bad_block;
    ASSERT_EQ(build_internal_ee(spoiled, bad_block), "");

    struct Case {
        const char *what;
        bool present;
        Bytes bytes;
        int result;
        bool model_line;
    };
    const Case cases[] = {
        {"missing", false, {}, 206, false},
        {"511 bytes", true, Bytes(sound.begin(), sound.end() - 1), 206, false},
        {"513 bytes", true, [&] { Bytes b = sound; b.push_back(0); return b; }(), 206, false},
        {"empty", true, {}, 206, false},
        {"the vector to M erased", true, erased_m, 205, true},
        {"a block with a wrong checksum", true, bad_block, 205, true},
        {"an unknown model number", true, unknown, 203, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(scratch.file("in.bin").c_str());
        if (c.present) write_file("in.bin", c.bytes);
        const ProgramRun run = convert();
        EXPECT_EQ(run.status, 1);
        const std::string result_line = "RESULT " + std::to_string(c.result) + "\n";
        const std::string model_line =
            c.model_line ? "MODEL " + std::string(model_data[0].model_number) + " TYPE 0\n" : "";
        EXPECT_EQ(run.out, model_line + result_line);
        EXPECT_FALSE(run.err.empty()) << "the technician is told why";
        EXPECT_FALSE(exists("out.bin"));
        EXPECT_FALSE(exists("out.bin.part"));
    }
}

TEST_F(MptconvInternal, UsageAndHelp)
{
    const ProgramRun help = run_program(MPTCONV, {"--help"}, scratch.path(), {});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("mptconv internal IN.bin [OUT.bin | -]"), std::string::npos) << help.out;
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{}, {"internal"}, {"internal", "a", "b", "c"}, {"convert"}}) {
        const ProgramRun run = run_program(MPTCONV, args, scratch.path(), {});
        EXPECT_EQ(run.status, 2) << args.size();
        EXPECT_NE(run.err.find("usage"), std::string::npos);
    }
}

// OUT as a technician gives it: a file, "-" for standard output (the report
// then goes to standard error, so that the image stays whole), or nothing at
// all to see the report alone.
TEST_F(MptconvInternal, OutIsAFileOrStandardOutputForDashOrLeftOut)
{
    Bytes image;
    ASSERT_EQ(build_internal_ee(InternalEeProfile{}, image), "");
    write_file("in.bin", image);
    const ProgramRun to_file = convert();
    ASSERT_EQ(to_file.status, 0) << to_file.err;
    const Bytes converted = read_file("out.bin");
    ASSERT_EQ(converted.size(), image.size());
    std::remove(scratch.file("out.bin").c_str());

    const ProgramRun piped = run_program(MPTCONV, {"internal", "in.bin", "-"}, scratch.path(), {});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, std::string(converted.begin(), converted.end()));
    EXPECT_EQ(piped.err, to_file.out);

    const ProgramRun printed = run_program(MPTCONV, {"internal", "in.bin"}, scratch.path(), {});
    EXPECT_EQ(printed.status, 0);
    EXPECT_EQ(printed.out, to_file.out);
    EXPECT_EQ(printed.err, "");
    EXPECT_FALSE(exists("out.bin"));
    EXPECT_FALSE(exists("-"));
}

mode_t kind_of(const std::string &path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// As root, the rename of the finished image replaced /dev/null itself.
TEST_F(MptconvInternal, AnOutThatIsNotARegularFileIsRefusedAndLeftAsItWas)
{
    Bytes image;
    ASSERT_EQ(build_internal_ee(InternalEeProfile{}, image), "");
    write_file("in.bin", image);
    ASSERT_EQ(mkdir(scratch.file("folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(scratch.file("pipe").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/null", scratch.file("null").c_str()), 0);
    for (const std::string out : {"folder", "pipe", "null"}) {
        SCOPED_TRACE(out);
        const mode_t kind = kind_of(scratch.file(out));
        const ProgramRun run = run_program(MPTCONV, {"internal", "in.bin", out}, scratch.path(), {}, 5000);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "RESULT 206\n") << "refused before anything is converted";
        EXPECT_NE(run.err.find(out + " exists and is not a regular file"), std::string::npos) << run.err;
        EXPECT_EQ(kind_of(scratch.file(out)), kind);
    }
}

}  // namespace
