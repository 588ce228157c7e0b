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
#include "tests/tools/memory_file_fixture.h"
#include "tests/support/scratch_dir.h"
#include "upgrade/radio_tables.h"

namespace {

using namespace conversion_cases;

// Runs the built mptconv program in a scratch directory and compares its status, both output
// streams and the written image with what the test works out itself. Most tests build a 512-byte
// image, store it as in.bin, run convert() and read out.bin back; the others call the runner
// directly to vary the command line. The report is compared as exact text, so a changed word or
// line order in the tool shows up here. Since out.bin is used again and again, a test removes the
// old one wherever a stale file could pass for a new result.
const std::string MPTCONV = MPT_BINARY_DIR "/mptconv";
// The report line for the output name that convert() passes; 0x0000-0x01FF are the 512 addresses
// of the image.
const std::string OUT_LINE = "OUT out.bin 512 bytes - the converted internal EEPROM, radio addresses 0x0000-0x01FF\n";

// Keeps the files of one test in its own directory and gives access to them by bare name.
class MptconvInternal : public ::testing::Test {
protected:
    // ScratchDir reports failure only by an empty path. A failed assertion here keeps the test
    // body from running, which would otherwise write to names such as /in.bin.
    void SetUp() override { ASSERT_FALSE(scratch.path().empty()); }

    // Replaces any earlier file of that name. The stream is a temporary, so it is flushed and
    // closed at the end of the statement, before the tool can be started on the file.
    void write_file(const std::string &name, const Bytes &bytes)
    {
        std::ofstream(scratch.file(name), std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    }
    // Tests by opening for reading. Do not use it on a FIFO, where the open would wait for a
    // writer; kind_of() looks without opening.
    bool exists(const std::string &name) const { return std::ifstream(scratch.file(name)).good(); }
    // A missing file gives empty Bytes and no error, so callers check the size or the run's status
    // before they rely on the contents.
    Bytes read_file(const std::string &name) const
    {
        std::ifstream in(scratch.file(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The names are relative and are found because the program runs in the scratch directory. The
    // output is out.bin whatever the input, so convert("out.bin") converts a file onto itself.
    ProgramRun convert(const std::string &in = "in.bin") const
    {
        return run_program(MPTCONV, {"internal", in, "out.bin"}, scratch.path(), {});
    }

    // Not entered: the test process keeps its own current directory, and the helpers go through
    // scratch.file() for this reason.
    ScratchDir scratch{false};
};

// The WRITE lines expected in the report, in the order of the list. The address is padded to four
// uppercase digits, so 0x3E prints as "WRITE 003E " and then the data in hex.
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
        // Left from the case before; if the tool wrote nothing, that file would be read as this
        // case's result.
        std::remove(scratch.file("out.bin").c_str());

        const ProgramRun run = convert();
        EXPECT_EQ(run.status, 0) << run.err;
        const Bytes out = read_file("out.bin");
        // Must stop the test on a wrong size: the code below compares and indexes on the footing
        // that both images are equally long.
        ASSERT_EQ(out.size(), image.size());
        const std::vector<RadioWrite> writes = expected_writes(c.writes, layout, out);
        // Equality, not a search: a write too many, one missing or one out of order fails the
        // case.
        EXPECT_EQ(run.out, "MODEL " + std::string(model_data[c.type].model_number) + " TYPE " + std::to_string(c.type) +
                               "\n" + write_lines(writes) + OUT_LINE + "RESULT 0\n");
        // Replay the reported writes on the input image. A byte that the tool changed without
        // reporting it keeps its old value here and so differs from the output.
        Bytes expected = image;
        for (const RadioWrite &w : writes) std::copy(w.data.begin(), w.data.end(), expected.begin() + w.address);
        EXPECT_EQ(out, expected);

        // The converted image converts to itself, with no writes.
        const ProgramRun again = convert("out.bin");
        // This run read and wrote the same file, so the input must have been taken in before the
        // output replaced it.
        EXPECT_EQ(again.out, "MODEL " + std::string(model_data[c.type].model_number) + " TYPE " +
                                 std::to_string(c.type) + "\n" + OUT_LINE + "RESULT 0\n");
    }
}

TEST_F(MptconvInternal, FilesItCannotConvertGiveTheirCodeAndNoOutput)
{
    Bytes sound;
    InternalEeLayout layout;
    ASSERT_EQ(build_internal_ee(InternalEeProfile{}, sound, &layout), "");
    Bytes erased_m = sound;
    // Both bytes of the vector become 0xFF, so it reads 0xFFFF, far outside the 512 bytes. The
    // model number is untouched, which is why this case still expects a MODEL line.
    erased_m[0x03E] = 0xFF;
    erased_m[0x03F] = 0xFF;
    Bytes unknown = sound;
    // Spoils the first character of the model number. The tool then has no type to report, so the
    // case expects 203 and no MODEL line.
    unknown[0x00E] = 'Z';
    InternalEeProfile spoiled;
    // The builder makes this image with one bad block; its address comes from the layout and is
    // filled into the expected message below.
    spoiled.spoiled_block = "H(1)";
    Bytes bad_block;
    InternalEeLayout spoiled_layout;
    ASSERT_EQ(build_internal_ee(spoiled, bad_block, &spoiled_layout), "");

    struct Case {
        const char *what;
        bool present;
        Bytes bytes;
        int result;
        bool model_line;
        // A printf format that gets one argument, the address of block H(1). Texts without %04X
        // ignore it, but a literal percent sign would have to be doubled.
        const char *words;  // on standard error
    };
    const Case cases[] = {
        {"missing", false, {}, 206, false, "mptconv: in.bin: No such file or directory\n"},
        {"511 bytes", true, Bytes(sound.begin(), sound.end() - 1), 206, false,
         "mptconv: in.bin is 511 bytes; a saved internal EEPROM is 512 bytes\n"},
        {"513 bytes", true, [&] { Bytes b = sound; b.push_back(0); return b; }(), 206, false,
         "mptconv: in.bin is 513 bytes; a saved internal EEPROM is 512 bytes\n"},
        {"empty", true, {}, 206, false, "mptconv: in.bin is 0 bytes; a saved internal EEPROM is 512 bytes\n"},
        {"the vector to M erased", true, erased_m, 205, true, "mptconv: the internal EEPROM's block M at 0xFFFF (outside the 512 bytes) fails its checksum (and "},
        {"a block with a wrong checksum", true, bad_block, 205, true,
         "mptconv: the internal EEPROM's block H(1) at 0x%04X fails its checksum; the upgrade stops there, nothing "
         "converted\n"},
        {"an unknown model number", true, unknown, 203, false, "mptconv: unknown model number \"Z"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, a case that writes no input would be run on the file of the case before.
        std::remove(scratch.file("in.bin").c_str());
        if (c.present) write_file("in.bin", c.bytes);
        const ProgramRun run = convert();
        EXPECT_EQ(run.status, 1);
        const std::string result_line = "RESULT " + std::to_string(c.result) + "\n";
        // The images come from the default profile, whose model type is 0, hence entry 0 of the
        // table.
        const std::string model_line =
            c.model_line ? "MODEL " + std::string(model_data[0].model_number) + " TYPE 0\n" : "";
        EXPECT_EQ(run.out, model_line + result_line);
        char words[256];
        std::snprintf(words, sizeof words, c.words, spoiled_layout.at("H(1)"));
        // A search, since some of the expected texts stop partway through the message, as the one
        // for the unknown model does after the Z.
        EXPECT_NE(run.err.find(words), std::string::npos) << run.err;
        EXPECT_FALSE(exists("out.bin"));
        // A partly written image under its temporary name counts as output too.
        EXPECT_FALSE(exists("out.bin.part"));
    }
}

TEST_F(MptconvInternal, AWrongCommandLineSaysWhatIsWrongBeforeTheUsage)
{
    const ProgramRun help = run_program(MPTCONV, {"--help"}, scratch.path(), {});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("mptconv internal (IN.bin | --memory FILE) [OUT.bin | -]"), std::string::npos) << help.out;
    struct Case {
        std::vector<std::string> args;
        const char *words;  // "" for the usage alone
    } cases[] = {
        {{}, ""},
        {{"convert"}, ""},
        {{"internal"}, "mptconv: IN.bin, the saved internal EEPROM, is not given\n"},
        {{"internal", "a", "b", "c"}, "mptconv: one file too many: c\n"},
        {{"internal", "--memory", "radio.mem", "a", "b"},
         "mptconv: one file too many: b (with --memory the memory file holds the input; only OUT.bin follows)\n"},
        {{"internal", "--memory"}, "mptconv: --memory needs a value\n"},
        {{"internal", "--memroy", "radio.mem"}, "mptconv: unknown option --memroy\n"},
        {{"internal", "--memory", "a.mem", "--memory", "b.mem"}, "mptconv: --memory is given twice\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ProgramRun run = run_program(MPTCONV, c.args, scratch.path(), {});
        // Status 2 is for a wrong command line; a file that is refused gives 1, as in the test
        // above.
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        // rfind with position 0 can match only at the start, so the explanation has to come before
        // anything else on standard error.
        EXPECT_EQ(run.err.rfind(c.words, 0), 0u) << run.err;
        EXPECT_NE(run.err.find("usage: mptconv"), std::string::npos) << run.err;
    }
}

// Every line of the help fits a terminal of 80 columns.
TEST_F(MptconvInternal, TheHelpFitsAnEightyColumnTerminal)
{
    const ProgramRun help = run_program(MPTCONV, {"--help"}, scratch.path(), {});
    size_t start = 0;
    while (start < help.out.size()) {
        const size_t end = help.out.find('\n', start);
        // On a last line without a newline, end is npos; substr then cuts the huge length down to
        // what is left, and the step below ends the loop.
        const std::string line = help.out.substr(start, end - start);
        // At most 79 bytes, one short of the width, so the newline never falls beyond the last
        // column.
        EXPECT_LT(line.size(), 80u) << line;
        start = end == std::string::npos ? help.out.size() : end + 1;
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
    // Removed so that the check at the end of the test can show that neither of the later runs
    // wrote it.
    std::remove(scratch.file("out.bin").c_str());

    const std::string out_line = "OUT out.bin 512 bytes - the converted internal EEPROM, radio addresses 0x0000-0x01FF\n";
    // The place is kept, because the report for standard output has its own OUT line at the same
    // point.
    const size_t at = to_file.out.find(out_line);
    ASSERT_NE(at, std::string::npos) << to_file.out;
    std::string without_out = to_file.out;
    without_out.erase(at, out_line.size());

    const ProgramRun piped = run_program(MPTCONV, {"internal", "in.bin", "-"}, scratch.path(), {});
    EXPECT_EQ(piped.status, 0);
    // Built from iterators, not from a C string, so zero bytes in the image are compared as well.
    EXPECT_EQ(piped.out, std::string(converted.begin(), converted.end()));
    std::string piped_report = without_out;
    // The position is still right: the erase above took out only text from there on.
    piped_report.insert(at, "OUT - 512 bytes - the converted internal EEPROM, radio addresses 0x0000-0x01FF, on "
                            "standard output\n");
    EXPECT_EQ(piped.err, piped_report);

    const ProgramRun printed = run_program(MPTCONV, {"internal", "in.bin"}, scratch.path(), {});
    EXPECT_EQ(printed.status, 0);
    EXPECT_EQ(printed.out, without_out) << "no OUT, no OUT line";
    EXPECT_EQ(printed.err, "");
    EXPECT_FALSE(exists("out.bin"));
    EXPECT_FALSE(exists("-"));
}

// The radio's internal EEPROM straight from the simulated radio's memory
// file: the same report and image as from the saved 512 bytes.
TEST_F(MptconvInternal, ReadsTheInternalEepromOfASimulatedRadiosMemoryFile)
{
    InternalEeProfile profile;
    // A type other than the default 0, so the report shows that the model was read from the image.
    profile.model_type = 8;
    Bytes image;
    ASSERT_EQ(build_internal_ee(profile, image), "");
    write_file("in.bin", image);
    ASSERT_TRUE(save_radio_memory_file(scratch.file("radio.mem"), image, Bytes(8192, 0x11)));
    const ProgramRun saved = convert();
    ASSERT_EQ(saved.status, 0) << saved.err;
    const Bytes from_saved = read_file("out.bin");
    // The run from the memory file has to write its own out.bin, not pass with the one from the
    // saved image.
    std::remove(scratch.file("out.bin").c_str());

    const ProgramRun run = run_program(MPTCONV, {"internal", "--memory", "radio.mem", "out.bin"}, scratch.path(), {});
    EXPECT_EQ(run.status, 0) << run.err;
    // Both runs name the same output file, so even the OUT lines must agree.
    EXPECT_EQ(run.out, saved.out);
    EXPECT_EQ(read_file("out.bin"), from_saved);

    const Bytes whole = read_file("radio.mem");
    // One byte short is enough to be refused: the size must match exactly.
    write_file("cut.mem", Bytes(whole.begin(), whole.end() - 1));
    const ProgramRun cut = run_program(MPTCONV, {"internal", "--memory", "cut.mem"}, scratch.path(), {});
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.out, "RESULT 206\n");
    EXPECT_EQ(cut.err, "mptconv: cut.mem is " + std::to_string(SIM_MEMORY_FILE_SIZE - 1) +
                           " bytes; a simulated radio's memory file is " + std::to_string(SIM_MEMORY_FILE_SIZE) +
                           " bytes\n");
}

// Looks at the path itself without following a link and gives 0 when nothing is there, so a link
// that was replaced or removed no longer compares equal.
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
        // The limit of 5000 ms is for the FIFO, where an open for writing without a reader would
        // wait for good.
        const ProgramRun run = run_program(MPTCONV, {"internal", "in.bin", out}, scratch.path(), {}, 5000);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "RESULT 206\n") << "refused before anything is converted";
        EXPECT_NE(run.err.find(out + " exists and is not a regular file"), std::string::npos) << run.err;
        // Compared with the type taken before the run: a refusal must not turn the directory, FIFO
        // or link into a regular file.
        EXPECT_EQ(kind_of(scratch.file(out)), kind);
    }
}

}  // namespace
