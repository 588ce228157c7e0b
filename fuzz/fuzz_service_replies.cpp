// The radio service protocol's replies: one read, write, raw request or image
// download per input, against a radio on a fake port whose answer to each
// request frame the input chooses: the true answer, the true answer with a
// byte changed, cut short or followed by more, a frame of another form, a
// well-formed frame with other contents, a failed-write report, silence, or
// arbitrary bytes.
//
// Meaning, judged here frame by frame from the reply forms alone:
// - an answer that is not an acknowledgement followed by a proper reply to its
//   request ends the command with a failure at that frame, and nothing more
//   is sent;
// - when every answer was proper, no reply code is given;
// - RESULT 0: the requests were right (addresses, lengths, checksums) and
//   carried exactly the data asked to be written or the image's bytes; a read
//   left exactly the bytes the radio's replies carried in response_buffer,
//   and a raw request left its reply frame there.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/result_codes.h"
#include "fuzz/fuzz_support.h"
#include "images/fileinfo.h"
#include "radio/protqdlp.h"
#include "tests/support/fake_serial_port.h"

namespace {

// What "USER_IMG" stands for here.
IMAGE_STRUCT user_img;
const UserImageBinding user_img_binding{user_img};

using Bytes = std::vector<uint8_t>;

constexpr uint8_t ACK = 0x50;
constexpr size_t RESPONSE_ROOM = 1032;  // where replies land, header and checksum included
constexpr int32_t IMAGE_FILE_OFFSET = 16;

uint8_t sum_of(const Bytes &b, size_t from, size_t to)
{
    uint8_t s = 0;
    for (size_t i = from; i < to; ++i) s = static_cast<uint8_t>(s + b[i]);
    return s;
}

Bytes sealed(Bytes frame)
{
    frame.push_back(static_cast<uint8_t>(0xFF - sum_of(frame, 0, frame.size())));
    return frame;
}

bool frame_sums_right(const Bytes &frame) { return !frame.empty() && sum_of(frame, 0, frame.size()) == 0xFF; }

// What the radio holds: a pattern by memory code and 20-bit address.
uint8_t radio_byte(int code, uint32_t address) { return static_cast<uint8_t>(address * 7 + (address >> 9) + code * 41); }

enum class Kind { read, write, raw_reply, raw, image };

struct Command {
    Kind kind = Kind::read;
    std::string text;
    int code = 0;           // memory code of reads, writes and downloads
    uint32_t address = 0;
    int length = 0;
    Bytes data;             // write: the bytes to write; image: the image
    int32_t block_size = 0; // image: as the protocol takes it
};

const int MEMORY_FIELDS[] = {0x00, 0x02, 0x03, 0x05, 0x06};
const int MEMORY_CODES[] = {8, 0, 0, 4, 5};

std::string hex(const Bytes &b)
{
    std::string t;
    char pair[3];
    for (uint8_t x : b) {
        std::snprintf(pair, sizeof pair, "%02X", x);
        t += pair;
    }
    return t;
}

Command choose_command(FuzzedDataProvider &in)
{
    Command c;
    c.kind = static_cast<Kind>(in.ConsumeIntegralInRange<int>(0, 4));
    const int field = in.ConsumeIntegralInRange<int>(0, 4);
    c.code = MEMORY_CODES[field];
    c.address = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint32_t>(0, 0x3FF)
                                 : in.ConsumeIntegralInRange<uint32_t>(0, 0xFFFFF);
    char text[64];
    switch (c.kind) {
    case Kind::read:
        c.length = in.ConsumeIntegralInRange<int>(1, 1024);
        std::snprintf(text, sizeof text, "04%02X00%06X%04X", MEMORY_FIELDS[field], c.address, c.length);
        c.text = text;
        break;
    case Kind::write:
        c.length = in.ConsumeIntegralInRange<int>(1, 1100);
        c.data = in.ConsumeBytes<uint8_t>(static_cast<size_t>(c.length));
        c.data.resize(static_cast<size_t>(c.length), 0x5A);
        std::snprintf(text, sizeof text, "05%02X00%06X%04X", MEMORY_FIELDS[field], c.address, c.length);
        c.text = std::string(text) + hex(c.data);
        break;
    case Kind::raw_reply:
    case Kind::raw: {
        // A short raw frame that describes itself: byte 0 = 0xF0 | n, n bytes.
        Bytes raw(1 + in.ConsumeIntegralInRange<size_t>(1, 14));
        raw[0] = static_cast<uint8_t>(0xF0 | (raw.size() - 1));
        for (size_t i = 1; i < raw.size(); ++i) raw[i] = in.ConsumeIntegral<uint8_t>();
        c.data = raw;
        c.text = (c.kind == Kind::raw ? "02" : "03") + hex(raw);
        break;
    }
    case Kind::image: {
        c.length = in.ConsumeIntegralInRange<int>(1, 3000);
        c.data.resize(static_cast<size_t>(c.length));
        for (size_t i = 0; i < c.data.size(); ++i) c.data[i] = static_cast<uint8_t>(i * 13 + c.address);
        const int asked = in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(0, 600) : in.ConsumeIntegral<uint16_t>();
        const int16_t narrowed = static_cast<int16_t>(asked);
        c.block_size = narrowed <= 0 || narrowed > QDLP_MAX_WRITE_BLOCK ? QDLP_MAX_WRITE_BLOCK : narrowed;
        std::snprintf(text, sizeof text, "0C%02X00%04X00USER_IMG", MEMORY_FIELDS[field], asked & 0xFFFF);
        c.text = text;
        break;
    }
    }
    return c;
}

// ---- The radio ----

Bytes true_answer(const Bytes &request)
{
    if (request.size() >= 7 && request[0] == 0xF5 && request[1] == QDLP_OP_READ) {
        const int n = request[2];
        const int code = request[3] >> 4;
        const uint32_t a = static_cast<uint32_t>((request[3] & 0x0F) << 16 | request[4] << 8 | request[5]);
        Bytes frame{0xFF, QDLP_OP_READ, static_cast<uint8_t>((n + 4) >> 8), static_cast<uint8_t>(n + 4), request[3],
                    request[4], request[5]};
        for (int j = 0; j < n; ++j) frame.push_back(radio_byte(code, (a + static_cast<uint32_t>(j)) & 0xFFFFF));
        frame = sealed(frame);
        frame.insert(frame.begin(), ACK);
        return frame;
    }
    if (request.size() >= 8 && request[0] == 0xFF && request[1] == QDLP_OP_WRITE) {
        Bytes frame = sealed({0xF4, QDLP_OP_WRITE, request[4], request[5], request[6]});
        frame.insert(frame.begin(), ACK);
        return frame;
    }
    Bytes frame = sealed({0xF3, request.size() > 1 ? request[1] : uint8_t{0}, 0x00, 0x00});
    frame.insert(frame.begin(), ACK);
    return frame;
}

Bytes answer_to(const Bytes &request, FuzzedDataProvider &in, bool raw_without_reply)
{
    Bytes honest = raw_without_reply ? Bytes{ACK} : true_answer(request);
    const bool is_read = request[0] == 0xF5;
    switch (in.ConsumeIntegralInRange<int>(0, 15)) {
    default:
        return honest;
    case 9: {  // one byte changed
        const size_t at = in.ConsumeIntegralInRange<size_t>(0, honest.size() - 1);
        honest[at] ^= static_cast<uint8_t>(in.ConsumeIntegralInRange<int>(1, 255));
        return honest;
    }
    case 10:  // cut short
        honest.resize(in.ConsumeIntegralInRange<size_t>(0, honest.size() - 1));
        return honest;
    case 11: {  // followed by more
        const Bytes more = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(1, 8));
        honest.insert(honest.end(), more.begin(), more.end());
        return honest;
    }
    case 12: {  // a well-formed frame with other contents
        if (honest.size() < 3) return honest;
        const size_t at = in.ConsumeIntegralInRange<size_t>(1, honest.size() - 2);
        honest[at] ^= static_cast<uint8_t>(in.ConsumeIntegralInRange<int>(1, 255));
        honest.pop_back();
        Bytes frame = sealed(Bytes(honest.begin() + 1, honest.end()));
        frame.insert(frame.begin(), honest[0]);
        return frame;
    }
    case 13: {  // a frame of another form, well formed
        Bytes frame = is_read ? sealed({0xF4, QDLP_OP_READ, 0, 0, 0})
                              : sealed({0xFF, QDLP_OP_WRITE, 0x00, 0x04, request[4 % request.size()], 0, 0});
        if (in.ConsumeBool()) frame = sealed({0xF3, request[1], 0, 0});
        frame.insert(frame.begin(), ACK);
        return frame;
    }
    case 14:  // the failed-write report
        return {ACK, 0xF4, QDLP_WRITE_FAILED, 0x01, 0x02, 0x03, in.ConsumeIntegral<uint8_t>()};
    case 15:
        return in.ConsumeBool() ? Bytes{} : in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 48));
    }
}

// ---- Judging the answers ----

enum class Verdict { proper_exact, proper_with_more, improper };

struct Judged {
    Verdict verdict = Verdict::improper;
    Bytes frame;  // the reply frame of a proper answer
};

Judged judge(const Command &c, const Bytes &request, const Bytes &answer, size_t offset)
{
    Judged j;
    if (answer.empty() || answer[0] != ACK) return j;
    size_t length = 0;
    if (c.kind == Kind::raw) {
        length = 0;
    } else {
        if (answer.size() < 4) return j;
        switch (answer[1]) {
        case 0xF3: length = 5; break;
        case 0xF4: length = 6; break;
        case 0xFF: {
            if (answer.size() < 5) return j;
            const size_t body = static_cast<size_t>(answer[3] << 8 | answer[4]);
            if (body == 0 || body >= 0x8000 || body + 4 > RESPONSE_ROOM - offset) return j;
            length = body + 4;
            break;
        }
        default: return j;
        }
        if (answer.size() < 1 + length) return j;
        j.frame.assign(answer.begin() + 1, answer.begin() + 1 + static_cast<long>(length));
        if (c.kind != Kind::read && j.frame[1] == QDLP_WRITE_FAILED) return j;
        if (!frame_sums_right(j.frame)) return j;
        if (c.kind == Kind::read) {
            const bool answers = j.frame[0] == 0xFF && j.frame[1] == QDLP_OP_READ && length == 8u + request[2] &&
                                 j.frame[4] == request[3] && j.frame[5] == request[4] && j.frame[6] == request[5];
            if (!answers) return j;
        } else if (c.kind == Kind::write || c.kind == Kind::image) {
            if (j.frame[0] != 0xF4) return j;
        }
    }
    j.verdict = answer.size() == 1 + length ? Verdict::proper_exact : Verdict::proper_with_more;
    return j;
}

// The requests of a write or download: right form, address and checksum, and
// together exactly the bytes to be written from the start address.
void check_write_requests(const std::vector<Bytes> &requests, int code, uint32_t address, const Bytes &data)
{
    Bytes carried;
    for (const Bytes &r : requests) {
        FUZZ_CHECK(r.size() >= 9 && r[0] == 0xFF && r[1] == QDLP_OP_WRITE && frame_sums_right(r));
        const size_t n = static_cast<size_t>(r[2] << 8 | r[3]) - 4;
        FUZZ_CHECK(r.size() == n + 8);
        FUZZ_CHECK(n >= 1 && n <= static_cast<size_t>(QDLP_MAX_WRITE_BLOCK));
        const uint32_t at = (address + static_cast<uint32_t>(carried.size())) & 0xFFFFF;
        FUZZ_CHECK(r[4] == ((code << 4) | (at >> 16)) && r[5] == ((at >> 8) & 0xFF) && r[6] == (at & 0xFF));
        carried.insert(carried.end(), r.begin() + 7, r.end() - 1);
    }
    FUZZ_CHECK(carried == data);
}

void check_read(const Command &c, const std::vector<Bytes> &requests, const std::vector<Judged> &judged,
                const unsigned char *buffer)
{
    Bytes expected;
    for (size_t k = 0; k < requests.size(); ++k) {
        const Bytes &r = requests[k];
        const uint32_t at = (c.address + static_cast<uint32_t>(expected.size())) & 0xFFFFF;
        FUZZ_CHECK(r.size() == 7 && r[0] == 0xF5 && r[1] == QDLP_OP_READ && frame_sums_right(r));
        FUZZ_CHECK(r[3] == ((c.code << 4) | (at >> 16)) && r[4] == ((at >> 8) & 0xFF) && r[5] == (at & 0xFF));
        const Bytes &f = judged[k].frame;
        expected.insert(expected.end(), f.begin() + 7, f.end() - 1);
    }
    FUZZ_CHECK(static_cast<int>(expected.size()) == c.length);
    FUZZ_CHECK(Bytes(buffer, buffer + c.length) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    InScratchDirectory scratch;
    FuzzedDataProvider in(data, size);
    const Command c = choose_command(in);

    if (c.kind == Kind::image) {
        Bytes file(static_cast<size_t>(IMAGE_FILE_OFFSET) + c.address, 0xEE);
        file.insert(file.end(), c.data.begin(), c.data.end());
        FILE *out = std::fopen("image.bin", "wb");
        FUZZ_CHECK(out != nullptr && std::fwrite(file.data(), 1, file.size(), out) == file.size());
        std::fclose(out);
        user_img.file_name = "image.bin";
        user_img.file_offset = IMAGE_FILE_OFFSET;
        user_img.start_address = static_cast<int32_t>(c.address);
        user_img.end_address = static_cast<int32_t>(c.address) + c.length - 1;
    }

    Protocol_QDLP protocol;
    auto fake = std::make_unique<FakeSerialPort>();
    FakeSerialPort &port = *fake;
    protocol.use_port(std::move(fake), 19200);
    std::vector<Bytes> requests, answers;
    port.on_write = [&](FakeSerialPort &p, const Bytes &request) {
        requests.push_back(request);
        answers.push_back(answer_to(request, in, c.kind == Kind::raw));
        p.arrive(answers.back());
    };

    const int result = protocol.Packet_Loop(c.text.c_str());

    // Frame by frame, while the line is known to be in step with the requests.
    std::vector<Judged> judged;
    bool known = true;
    for (size_t k = 0; k < requests.size() && known; ++k) {
        const size_t offset = c.kind == Kind::read ? 255 * k : 0;
        judged.push_back(judge(c, requests[k], answers[k], offset));
        const Verdict v = judged.back().verdict;
        if (v == Verdict::improper) {
            FUZZ_CHECK(result != RESULT_OK);
            FUZZ_CHECK(requests.size() == k + 1);  // nothing sent after the failure
            return 0;
        }
        known = v == Verdict::proper_exact;
    }
    if (!known) return 0;  // more bytes than a reply: what follows is another story

    // Every answer was proper: only a refusal before a frame went out may fail.
    const int reply_codes[] = {RESULT_NO_ACKNOWLEDGE, RESULT_RADIO_REFUSED,   RESULT_RADIO_WRITE_FAILED,
                               RESULT_REPLY_CHECKSUM, RESULT_REPLY_MISSING,   RESULT_REPLY_INCOMPLETE,
                               RESULT_REPLY_MISMATCH};
    for (int code : reply_codes) FUZZ_CHECK(result != code);
    if (result != RESULT_OK) return 0;

    switch (c.kind) {
    case Kind::read:
        check_read(c, requests, judged, protocol.response());
        break;
    case Kind::write:
        check_write_requests(requests, c.code, c.address, c.data);
        break;
    case Kind::image:
        check_write_requests(requests, c.code, c.address, c.data);
        for (size_t k = 0; k + 1 < requests.size(); ++k)
            FUZZ_CHECK(requests[k].size() == static_cast<size_t>(c.block_size) + 8);
        break;
    case Kind::raw_reply:
    case Kind::raw: {
        FUZZ_CHECK(requests.size() == 1 && requests[0] == sealed(c.data));
        if (c.kind == Kind::raw_reply) {
            const Bytes &f = judged[0].frame;
            FUZZ_CHECK(Bytes(protocol.response(), protocol.response() + f.size()) == f);
        }
        break;
    }
    }
    return 0;
}
