// The bootstrap download against a port double that answers as a controller in
// bootstrap mode would: no echo of the leading 0xFF, 0xA2 (or not) for the first
// image byte at a slow start, an echo of every further byte, and the loader's
// 'P' once the PC's line is at the link speed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command/link_report.h"
#include "command/link_settings.h"
#include "command/protkt26.h"
#include "core/result_codes.h"
#include "images/fileinfo.h"
#include "tests/support/fake_serial_port.h"
#include "tests/support/scratch_dir.h"

namespace {

constexpr const char *IMAGE_FILE = "loader.bin";
constexpr long UNSET = -1;

class FakeBootstrapRadio : public FakeSerialPort {
public:
    int first_answer = KT26_LOCKED_ANSWER;  // answer to image byte 0 at a slow start; -1: echo it
    bool slow = true;
    long wrong_echo_at = UNSET;   // image byte whose echo is altered
    long missing_echo_at = UNSET; // image byte that is not echoed
    long silent_from = UNSET;     // from this image byte on nothing is answered
    bool answers_p = true;
    long p_after_waits = 0;       // polls after the switch to the link speed before 'P'
    long fail_set_line_to = UNSET;
    std::vector<size_t> chunk_sizes;
    const LinkSettings *settings = nullptr;  // the protocol's: the link speed 'P' comes at

    FakeBootstrapRadio()
    {
        on_write = [this](FakeSerialPort &, const std::vector<uint8_t> &chunk) {
            chunk_sizes.push_back(chunk.size());
            for (uint8_t b : chunk) answer(b);
        };
    }
    int set_line(long s, char parity, int data_bits, int stop_bits) override
    {
        if (s == fail_set_line_to) fail_set_line = 1;
        const int r = FakeSerialPort::set_line(s, parity, data_bits, stop_bits);
        fail_set_line = 0;
        if (r == 0 && s == settings->link_speed.bits_per_second && answers_p) p_pending_from = waits;
        return r;
    }
    void wait_for_data(int ms) override
    {
        FakeSerialPort::wait_for_data(ms);
        if (p_pending_from >= 0 && waits - p_pending_from >= p_after_waits) deliver_p();
    }
    long received_count() override
    {
        if (p_pending_from >= 0 && p_after_waits == 0) deliver_p();
        return FakeSerialPort::received_count();
    }

private:
    void deliver_p()
    {
        arrive({LOADER_READY});
        p_pending_from = UNSET;
    }
    void answer(uint8_t b)
    {
        const long n = received_++;
        if (n == 0) return;  // the 0xFF locks the controller and is not echoed
        const long image_index = n - 1;
        if (image_index == missing_echo_at) return;
        if (silent_from != UNSET && image_index >= silent_from) return;
        if (image_index == 0 && slow && first_answer >= 0) {
            arrive({static_cast<uint8_t>(first_answer)});
            return;
        }
        arrive({static_cast<uint8_t>(image_index == wrong_echo_at ? b ^ 0x01 : b)});
    }
    long received_ = 0;
    long p_pending_from = UNSET;
};

// The last of the blocks the object told of.
class LastBlocks : public LinkReport {
public:
    void blocks_sent(const BlocksSent &sent) override { last = sent; }
    BlocksSent last;
};

class BootstrapDownload : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        fresh_port();
        protocol.report_to(&report);
    }
    // A new radio on the line, which the object has set to line_speed bits/s.
    void fresh_port(int32_t line_speed = 4114)
    {
        auto fake = std::make_unique<FakeBootstrapRadio>();
        port = fake.get();
        port->settings = &protocol.settings();
        protocol.use_port(std::move(fake), line_speed);
    }
    // The link settings the object was opened with, changed by `change`.
    template <typename Change> void change_settings(Change change)
    {
        LinkSettings settings = protocol.settings();
        change(settings);
        protocol.use_link_settings(settings);
    }
    void TearDown() override
    {
        for (int slot = 0; slot < IMAGE_TABLE_SLOTS; ++slot) protocol.images().delete_table_entry(slot);
    }

    // An image of n bytes at address start, byte k = k * 7 + 3, never 0xFF in
    // the first few bytes.
    std::vector<uint8_t> make_image(size_t n, int32_t start = 0, int32_t file_offset = 0)
    {
        std::vector<uint8_t> bytes(n);
        for (size_t k = 0; k < n; ++k) bytes[k] = static_cast<uint8_t>(k * 7 + 3);
        std::vector<uint8_t> file(static_cast<size_t>(file_offset + start), 0xEE);
        file.insert(file.end(), bytes.begin(), bytes.end());
        write_file(file);
        user_img.file_name = IMAGE_FILE;
        user_img.file_offset = file_offset;
        user_img.start_address = start;
        user_img.end_address = start + static_cast<int32_t>(n) - 1;
        return bytes;
    }
    void write_file(const std::vector<uint8_t> &bytes)
    {
        FILE *f = std::fopen(IMAGE_FILE, "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    int download() { return protocol.Packet_Loop("0C0000000000USER_IMG"); }

    ScratchDir scratch;
    // What "USER_IMG" stands for in this test.
    IMAGE_STRUCT user_img;
    const UserImageBinding user_img_binding{user_img};
    LastBlocks report;
    Protocol_KT26 protocol;
    FakeBootstrapRadio *port = nullptr;
};

TEST_F(BootstrapDownload, BlocksOfTheImageWithTheLeadByteFirst)
{
    for (size_t n : {size_t{1}, size_t{1024}, size_t{1025}, size_t{2049}}) {
        SCOPED_TRACE(n);
        fresh_port(9600);  // no speed code, no lock answer
        port->slow = false;
        std::vector<uint8_t> image = make_image(n);
        ASSERT_EQ(download(), RESULT_OK);
        std::vector<uint8_t> expected = {KT26_LEAD_BYTE};
        expected.insert(expected.end(), image.begin(), image.end());
        EXPECT_EQ(port->written, expected) << "one 0xFF only, before the first block";
        EXPECT_EQ(report.last.total, static_cast<int32_t>((n + 1023) / 1024));
        EXPECT_EQ(port->clears, report.last.total) << "each block starts with an empty receive ring";
    }
}

TEST_F(BootstrapDownload, SlowStartPausesThenSendsTwoBytesTogether)
{
    std::vector<uint8_t> image = make_image(300);
    ASSERT_EQ(download(), RESULT_OK);
    ASSERT_GE(port->chunk_sizes.size(), 3u);
    EXPECT_EQ(port->chunk_sizes[0], 1u);
    EXPECT_EQ(port->chunk_sizes[1], 2u);
    for (size_t i = 2; i < port->chunk_sizes.size(); ++i) ASSERT_EQ(port->chunk_sizes[i], 1u) << i;
    EXPECT_EQ(port->written.size(), 301u);
    EXPECT_EQ(port->line_changes, (std::vector<long>{19200, 4114})) << "locked: no fall-back to 3600";
}

// With nothing to pair it with, an image of one byte goes alone after the
// pause, and the controller's answer to it decides the lock as for any other.
TEST_F(BootstrapDownload, SlowStartSendsAnImageOfOneByteAlone)
{
    for (int first_answer : {int{KT26_LOCKED_ANSWER}, 0x00}) {
        SCOPED_TRACE(first_answer);
        fresh_port();
        port->first_answer = first_answer;
        const std::vector<uint8_t> image = make_image(1);
        ASSERT_EQ(download(), RESULT_OK);
        EXPECT_EQ(port->written, (std::vector<uint8_t>{KT26_LEAD_BYTE, image[0]}));
    }
    fresh_port();
    port->missing_echo_at = 0;
    make_image(1);
    EXPECT_EQ(download(), RESULT_ECHO_MISSING);
}

TEST_F(BootstrapDownload, SpeedCodeReplacesLoaderByteOnlyAtASlowStart)
{
    change_settings([](LinkSettings &s) {
        s.link_speed.loader_code = 0x01;
        s.link_speed.bits_per_second = 115200;
    });
    std::vector<uint8_t> image = make_image(1007);
    ASSERT_NE(image[222], 0x01);
    ASSERT_EQ(download(), RESULT_OK);
    ASSERT_EQ(port->written.size(), 1008u);
    EXPECT_EQ(port->written[223], 0x01);
    image[222] = 0x01;
    EXPECT_EQ(std::vector<uint8_t>(port->written.begin() + 1, port->written.end()), image);

    fresh_port(9600);
    port->slow = false;
    image = make_image(1007);
    ASSERT_EQ(download(), RESULT_OK);
    EXPECT_EQ(port->written[223], image[222]);
}

TEST_F(BootstrapDownload, SpeedCodeFollowsTheImageAddress)
{
    // The image starts at address 200, so address 222 is its byte 22, and the
    // file holds the image at file_offset + address.
    std::vector<uint8_t> image = make_image(100, 200, 16);
    ASSERT_EQ(download(), RESULT_OK);
    image[22] = protocol.settings().link_speed.loader_code;
    EXPECT_EQ(std::vector<uint8_t>(port->written.begin() + 1, port->written.end()), image);
}

TEST_F(BootstrapDownload, NoLockFallsBackTo3600AndGoesOn)
{
    port->first_answer = 0x00;
    make_image(50);
    ASSERT_EQ(download(), RESULT_OK);
    EXPECT_EQ(port->line_changes, (std::vector<long>{3600, 19200, 4114}));
    EXPECT_EQ(port->written.size(), 51u);
}

TEST_F(BootstrapDownload, WithoutSpeedSwitchEndsAfterTheLastEcho)
{
    change_settings([](LinkSettings &s) { s.switch_speed = 0; });
    make_image(50);
    ASSERT_EQ(download(), RESULT_OK);
    EXPECT_TRUE(port->line_changes.empty());
}

TEST_F(BootstrapDownload, LoaderAnswerWithinTheTimeOut)
{
    port->p_after_waits = 400;
    make_image(50);
    EXPECT_EQ(download(), RESULT_OK);
}

TEST_F(BootstrapDownload, OtherCommandTypesSendNothing)
{
    for (const char *command : {"0403000000000200", "03F119", "0503000000000002ABCD"}) {
        EXPECT_EQ(protocol.Packet_Loop(command), RESULT_NOT_SUPPORTED) << command;
        EXPECT_TRUE(port->written.empty()) << command;
    }
}

struct FaultCase {
    const char *label;
    void (*inject)(FakeBootstrapRadio &);
    int code;
    int32_t line_speed = 4114;
};

const FaultCase fault_cases[] = {
    {"wrong_echo", [](FakeBootstrapRadio &p) { p.wrong_echo_at = 40; }, RESULT_ECHO_WRONG},
    {"wrong_echo_right_after_lock", [](FakeBootstrapRadio &p) { p.wrong_echo_at = 2; }, RESULT_ECHO_WRONG},
    // The echo that follows the 0xA2 is checked too.
    {"wrong_echo_with_the_lock_answer", [](FakeBootstrapRadio &p) { p.wrong_echo_at = 1; }, RESULT_ECHO_WRONG},
    {"missing_echo_with_the_lock_answer", [](FakeBootstrapRadio &p) { p.missing_echo_at = 1; }, RESULT_ECHO_MISSING},
    {"wrong_echo_of_byte_2_no_slow_start", [](FakeBootstrapRadio &p) { p.slow = false; p.wrong_echo_at = 1; },
     RESULT_ECHO_WRONG, 9600},
    {"wrong_echo_of_first_byte_no_slow_start", [](FakeBootstrapRadio &p) { p.slow = false; p.wrong_echo_at = 0; },
     RESULT_ECHO_WRONG, 9600},
    {"missing_echo", [](FakeBootstrapRadio &p) { p.missing_echo_at = 40; }, RESULT_ECHO_MISSING},
    {"no_answer_at_all", [](FakeBootstrapRadio &p) { p.silent_from = 0; }, RESULT_ECHO_MISSING},
    {"last_echo_missing", [](FakeBootstrapRadio &p) { p.missing_echo_at = 99; }, RESULT_ECHO_MISSING},
    {"no_p", [](FakeBootstrapRadio &p) { p.answers_p = false; }, RESULT_NO_LOADER_ANSWER},
    {"late_p", [](FakeBootstrapRadio &p) { p.p_after_waits = 600; }, RESULT_NO_LOADER_ANSWER},
    {"writes_fail", [](FakeBootstrapRadio &p) { p.fail_writes = 1; }, RESULT_PORT_WRITE_FAILED},
    {"fallback_line_fails", [](FakeBootstrapRadio &p) { p.first_answer = 0; p.fail_set_line_to = 3600; }, RESULT_LINE_SETTING_FAILED},
    {"link_line_fails", [](FakeBootstrapRadio &p) { p.fail_set_line_to = 19200; }, RESULT_LINE_SETTING_FAILED},
};

class BootstrapFaults : public BootstrapDownload, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(BootstrapFaults, EachFaultGivesItsCodeAndSetsTheLineBack)
{
    make_image(100);
    fresh_port(GetParam().line_speed);
    GetParam().inject(*port);
    EXPECT_EQ(download(), GetParam().code);
    ASSERT_FALSE(port->line_changes.empty());
    EXPECT_EQ(port->line_changes.back(), GetParam().line_speed);
    EXPECT_EQ(user_img.handle, 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, BootstrapFaults, ::testing::ValuesIn(fault_cases),
                         [](const ::testing::TestParamInfo<FaultCase> &param_info) { return std::string(param_info.param.label); });

TEST_F(BootstrapDownload, ImageFileGoneGives40)
{
    make_image(100);
    // The table checks the file when the command is parsed; it goes after that.
    ASSERT_EQ(protocol.Receive_Packet("0C0000000000USER_IMG"), RESULT_OK);
    ASSERT_EQ(std::remove(IMAGE_FILE), 0);
    EXPECT_EQ(protocol.Set_Specific_Variables(), RESULT_IMAGE_NOT_PRESENT);
    EXPECT_TRUE(protocol.image()->file_name.empty());
    EXPECT_TRUE(port->written.empty());
}

TEST_F(BootstrapDownload, ShortImageFileIsReportedNotSent)
{
    make_image(2000);
    user_img.end_address = 2099;  // the entry claims 100 bytes more than the file holds
    EXPECT_EQ(download(), RESULT_IMAGE_FILE_DAMAGED);
    EXPECT_EQ(port->written.size(), 1025u) << "the first, whole block went; the second did not";
}

}  // namespace
