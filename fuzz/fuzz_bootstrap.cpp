// The bootstrap download against a controller on a fake port whose answer to
// every byte the input chooses: the true answer (nothing for the leading 0xFF,
// 0xA2 or an echo for the first image byte at 4114 bits/s, an echo for every
// other), a wrong one, none, one too many, or any byte; and then the loader's
// 'P', another byte or silence, and line settings that fail.
//
// Meaning, from the protocol's rules (the model below): the download fails at
// the first wrong or missing echo, with '#' or '$', with nothing sent after
// it and the line set back to its speed; the echo after a 0xA2 is checked
// like every other and the second answer without one is not an echo; a
// missing 'P' gives ';' and a failed line setting '+'. RESULT 0 means the
// radio was sent 0xFF and then exactly the image, the speed code in place at
// a slow start.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "command/link_settings.h"
#include "command/protkt26.h"
#include "core/result_codes.h"
#include "fuzz/fuzz_support.h"
#include "images/fileinfo.h"
#include "tests/support/fake_serial_port.h"

namespace {

// What "USER_IMG" stands for here.
IMAGE_STRUCT user_img;
const UserImageBinding user_img_binding{user_img};

using Bytes = std::vector<uint8_t>;

constexpr long SLOW_SPEED = 4114;
constexpr long OTHER_SPEED = 9600;
constexpr long FALLBACK_SPEED = 3600;

// The link settings of the run: the speed switch drawn from the input.
LinkSettings link_settings = start_up_link_settings();

class ScriptedController : public FakeSerialPort {
public:
    ScriptedController(FuzzedDataProvider &in, bool slow) : in_(in), slow_(slow)
    {
        locked_ = in_.ConsumeBool();
        fail_fallback_line_ = in_.ConsumeIntegralInRange<int>(0, 15) == 0;
        fail_link_line_ = in_.ConsumeIntegralInRange<int>(0, 15) == 0;
        on_write = [this](FakeSerialPort &, const Bytes &chunk) {
            for (uint8_t b : chunk) answer(b);
        };
    }

    std::vector<Bytes> answers;  // per byte received, what the controller answered
    Bytes loader_answer;         // after the switch to the link speed
    bool p_asked = false;
    bool locked_ = false;
    bool fail_fallback_line_ = false;
    bool fail_link_line_ = false;

    int set_line(long s, char parity, int data_bits, int stop_bits) override
    {
        fail_set_line = (s == FALLBACK_SPEED && fail_fallback_line_) || (s == link_settings.link_speed.bits_per_second && fail_link_line_);
        const int r = FakeSerialPort::set_line(s, parity, data_bits, stop_bits);
        fail_set_line = 0;
        if (r == 0 && s == link_settings.link_speed.bits_per_second && !p_asked) {
            p_asked = true;
            switch (in_.ConsumeIntegralInRange<int>(0, 7)) {
            case 0: loader_answer = {}; break;
            case 1: loader_answer = {in_.ConsumeIntegral<uint8_t>()}; break;
            default: loader_answer = {LOADER_READY}; break;
            }
            arrive(loader_answer);
        }
        return r;
    }

private:
    void answer(uint8_t b)
    {
        const size_t n = answers.size();
        Bytes a;
        if (n == 0) {
            a = {};  // the 0xFF locks the controller and is not echoed
        } else if (n == 1 && slow_) {
            a = {locked_ ? KT26_LOCKED_ANSWER : b};
        } else {
            a = {b};
        }
        switch (in_.ConsumeIntegralInRange<int>(0, 31)) {
        case 0: if (!a.empty()) a[0] ^= static_cast<uint8_t>(in_.ConsumeIntegralInRange<int>(1, 255)); break;
        case 1: a.clear(); break;
        case 2: a.push_back(in_.ConsumeIntegral<uint8_t>()); break;
        case 3: a = {in_.ConsumeIntegral<uint8_t>()}; break;
        default: break;
        }
        answers.push_back(a);
        arrive(a);
    }

    FuzzedDataProvider &in_;
    bool slow_;
};

struct Outcome {
    bool known = true;    // false: more answers than reads put the line out of step
    int result = RESULT_OK;
    size_t sent = 0;      // bytes the PC sends before it stops
};

// What the PC must make of the answers: sent holds the bytes of each block.
Outcome model(const std::vector<Bytes> &blocks, const ScriptedController &radio, bool slow)
{
    Outcome o;
    size_t idx = 0;
    auto answered = [&](size_t i) { return i < radio.answers.size() ? radio.answers[i] : Bytes{}; };
    for (size_t k = 0; k < blocks.size(); ++k) {
        const Bytes &block = blocks[k];
        const bool last_block = k + 1 == blocks.size();
        for (size_t i = 0; i < block.size(); ++i, ++idx) {
            const bool first = k == 0;
            const bool last_byte = i + 1 == block.size();
            if (first && i == 0) {
                o.sent = idx + 1;
                if (answered(idx).size() > 1) o.known = false;  // one is dropped, the other taken for an echo
            } else if (first && slow && i == 1 && block.size() == 2) {
                o.sent = idx + 1;  // an image of one byte: it goes alone
                const Bytes s = answered(idx);
                if (s.empty()) return o.result = RESULT_ECHO_MISSING, o;
                if (s.size() > 1) o.known = false;
                if (s[0] != KT26_LOCKED_ANSWER && radio.fail_fallback_line_)
                    return o.result = RESULT_LINE_SETTING_FAILED, o;
            } else if (first && slow && i == 1) {
                continue;  // sent together with the next byte
            } else if (first && slow && i == 2) {
                o.sent = idx + 1;
                Bytes s = answered(idx - 1);
                const Bytes second = answered(idx);
                s.insert(s.end(), second.begin(), second.end());
                if (s.empty()) return o.result = RESULT_ECHO_MISSING, o;
                if (s.size() > 2) o.known = false;
                if (s[0] == KT26_LOCKED_ANSWER) {
                    if (s.size() < 2) return o.result = RESULT_ECHO_MISSING, o;
                    if (s[1] != block[2]) return o.result = RESULT_ECHO_WRONG, o;
                } else if (radio.fail_fallback_line_) {
                    return o.result = RESULT_LINE_SETTING_FAILED, o;
                }
            } else {
                o.sent = idx + 1;
                const Bytes a = answered(idx);
                if (a.empty()) return o.result = RESULT_ECHO_MISSING, o;
                if (a[0] != block[i]) return o.result = RESULT_ECHO_WRONG, o;
                if (a.size() > 1 && (last_block || !last_byte)) o.known = false;
            }
            if (!o.known) return o;
        }
    }
    if (link_settings.switch_speed != 0) {
        if (radio.fail_link_line_) return o.result = RESULT_LINE_SETTING_FAILED, o;
        if (radio.loader_answer.empty() || radio.loader_answer[0] != LOADER_READY) o.result = RESULT_NO_LOADER_ANSWER;
    }
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    InScratchDirectory scratch;
    FuzzedDataProvider in(data, size);
    link_settings = start_up_link_settings();
    link_settings.switch_speed = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? 0 : 1;
    const bool slow = in.ConsumeBool();
    const size_t length = in.ConsumeBool() ? in.ConsumeIntegralInRange<size_t>(1, 300)
                                           : in.ConsumeIntegralInRange<size_t>(1, 2600);
    Bytes image(length);
    for (size_t i = 0; i < length; ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
    FILE *out = std::fopen("loader.bin", "wb");
    FUZZ_CHECK(out != nullptr && std::fwrite(image.data(), 1, image.size(), out) == image.size());
    std::fclose(out);
    user_img.file_name = "loader.bin";
    user_img.file_offset = 0;
    user_img.start_address = 0;
    user_img.end_address = static_cast<int32_t>(length) - 1;

    // What goes out, block by block: 0xFF first, the speed code at a slow start.
    Bytes sent_image = image;
    if (slow && static_cast<size_t>(link_settings.speed_code_address) < length)
        sent_image[static_cast<size_t>(link_settings.speed_code_address)] = link_settings.link_speed.loader_code;
    std::vector<Bytes> blocks;
    for (size_t at = 0; at < length; at += KT26_BLOCK_SIZE) {
        Bytes block;
        if (at == 0) block.push_back(KT26_LEAD_BYTE);
        const size_t n = length - at < static_cast<size_t>(KT26_BLOCK_SIZE) ? length - at : KT26_BLOCK_SIZE;
        block.insert(block.end(), sent_image.begin() + static_cast<long>(at), sent_image.begin() + static_cast<long>(at + n));
        blocks.push_back(block);
    }

    Protocol_KT26 protocol;
    auto port = std::make_unique<ScriptedController>(in, slow);
    ScriptedController &radio = *port;
    protocol.use_port(std::move(port), slow ? SLOW_SPEED : OTHER_SPEED);
    protocol.use_link_settings(link_settings);
    const int result = protocol.Packet_Loop("0C0200000000USER_IMG");

    const Outcome expected = model(blocks, radio, slow);
    if (!expected.known) return 0;
    FUZZ_CHECK(result == expected.result);
    if (result == RESULT_OK) {
        Bytes whole{KT26_LEAD_BYTE};
        whole.insert(whole.end(), sent_image.begin(), sent_image.end());
        FUZZ_CHECK(radio.written == whole);
    } else {
        FUZZ_CHECK(radio.written.size() == expected.sent);
        // Whatever happened, the line is set back to the object's speed (a
        // failed setting leaves it where it was).
        if (result != RESULT_LINE_SETTING_FAILED)
            FUZZ_CHECK(radio.line_speed() == uart_effective_speed(protocol.speed()));
    }
    return 0;
}
