// Command strings through the command interpreter, as mptcmd hands them over:
// the input is up to eight NUL-separated strings. Each type-01 command gets a
// fake port in place of the device (whose open fails here), with a radio on it
// that answers truthfully in the protocol the command opened; the packed
// image file and two S-record files lie in the current directory.
//
// Meaning: every result is a code of the command layer, the image table, the
// packed-file check or the protocols; a command refused by its parser sends
// nothing; a read that gives 0 left exactly the radio's bytes in
// response_buffer; a write that gives 0 put exactly its data into the radio;
// a download that gives 0 sent exactly its image.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "command/link_settings.h"
#include "command/proc_com.h"
#include "command/radio_link.h"
#include "command/protkt26.h"
#include "command/protocol.h"
#include "core/hex_text.h"
#include "core/result_codes.h"
#include "fuzz/fuzz_support.h"
#include "images/fileinfo.h"
#include "radio/protqdlp.h"
#include "radio/service_protocol.h"
#include "tests/support/fake_serial_port.h"
#include "tests/support/packed_image_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t ADDRESS_SPACE = 0x100000;  // 20 address bits
constexpr int MAX_COMMANDS = 8;
constexpr size_t MAX_COMMAND_TEXT = 1200;
constexpr uint8_t ACK = 0x50;

// The radio's memories by memory code, the same whichever port it is reached on.
struct RadioMemory {
    std::vector<uint8_t> code[16];
    static uint8_t initial(int c, uint32_t a) { return static_cast<uint8_t>(a * 5 + (a >> 10) + c * 23); }
    uint8_t get(int c, uint32_t a) const
    {
        a &= ADDRESS_SPACE - 1;
        return code[c].empty() ? initial(c, a) : code[c][a];
    }
    void put(int c, uint32_t a, uint8_t v)
    {
        a &= ADDRESS_SPACE - 1;
        if (code[c].empty()) {
            code[c].resize(ADDRESS_SPACE);
            for (uint32_t i = 0; i < ADDRESS_SPACE; ++i) code[c][i] = initial(c, i);
        }
        code[c][a] = v;
    }
};

Bytes sealed(Bytes frame)
{
    uint8_t sum = 0;
    for (uint8_t b : frame) sum = static_cast<uint8_t>(sum + b);
    frame.push_back(static_cast<uint8_t>(0xFF - sum));
    return frame;
}

// A radio that answers every request truthfully: in bootstrap mode with the
// echoes and the loader's 'P', or with the service protocol's replies.
class TruthfulRadio : public FakeSerialPort {
public:
    TruthfulRadio(RadioMemory &memory, bool bootstrap, long link_speed)
        : memory_(memory), bootstrap_(bootstrap), link_speed_(link_speed)
    {
        on_write = [this](FakeSerialPort &, const Bytes &chunk) {
            if (bootstrap_) {
                for (uint8_t b : chunk) echo(b);
            } else {
                serve(chunk);
            }
        };
    }
    int set_line(long s, char parity, int data_bits, int stop_bits) override
    {
        const int r = FakeSerialPort::set_line(s, parity, data_bits, stop_bits);
        if (bootstrap_ && s == link_speed_ && received_ > 0) {
            arrive({LOADER_READY});
            received_ = 0;  // a new download starts with its 0xFF again
        }
        return r;
    }

private:
    void echo(uint8_t b)
    {
        const long n = received_++;
        if (n == 0) return;  // the lead byte locks the controller
        if (n == 1 && line_speed() == uart_effective_speed(4114)) {
            arrive({KT26_LOCKED_ANSWER});
            return;
        }
        arrive({b});
    }
    void serve(const Bytes &f)
    {
        Bytes reply;
        if (f.size() == 7 && f[0] == 0xF5 && f[1] == QDLP_OP_READ) {
            const int n = f[2];
            const int c = f[3] >> 4;
            const uint32_t a = static_cast<uint32_t>((f[3] & 0x0F) << 16 | f[4] << 8 | f[5]);
            reply = {0xFF, QDLP_OP_READ, static_cast<uint8_t>((n + 4) >> 8), static_cast<uint8_t>(n + 4), f[3], f[4], f[5]};
            for (int j = 0; j < n; ++j) reply.push_back(memory_.get(c, a + static_cast<uint32_t>(j)));
        } else if (f.size() >= 8 && f[0] == 0xFF && f[1] == QDLP_OP_WRITE) {
            const int c = f[4] >> 4;
            const uint32_t a = static_cast<uint32_t>((f[4] & 0x0F) << 16 | f[5] << 8 | f[6]);
            for (size_t j = 7; j + 1 < f.size(); ++j) memory_.put(c, a + static_cast<uint32_t>(j - 7), f[j]);
            reply = {0xF4, QDLP_OP_WRITE, f[4], f[5], f[6]};
        } else {
            reply = {0xF3, f.size() > 1 ? f[1] : uint8_t{0}, 0, 0};
        }
        Bytes answer{ACK};
        const Bytes frame = sealed(reply);
        answer.insert(answer.end(), frame.begin(), frame.end());
        arrive(answer);
    }

    RadioMemory &memory_;
    bool bootstrap_;
    long link_speed_;  // the speed the loader answers 'P' at
    long received_ = 0;
};

// Every code that the command layer and what lies below it may give.
const std::set<int> &known_codes()
{
    static const std::set<int> codes = {
        RESULT_OK, RESULT_NOT_SUPPORTED, RESULT_BAD_PROTOCOL, RESULT_BAD_COMMAND_TYPE, RESULT_NO_PROTOCOL,
        RESULT_BAD_OPTION_PREFIX, RESULT_BAD_OPTION_LETTER, RESULT_NO_IMAGE_NAME, RESULT_TEXT_IMAGE_UNREADABLE,
        RESULT_BAD_MEMORY_FIELD, RESULT_BAD_LENGTH, RESULT_NO_DATA_TEXT, RESULT_BAD_RECORD_TYPE, RESULT_BAD_RECORD,
        RESULT_PORT_OPEN_FAILED, RESULT_PORT_WRITE_FAILED, RESULT_NO_ACKNOWLEDGE, RESULT_RADIO_REFUSED,
        RESULT_RADIO_WRITE_FAILED, RESULT_REPLY_CHECKSUM, RESULT_REPLY_MISSING, RESULT_REPLY_INCOMPLETE,
        RESULT_ECHO_WRONG, RESULT_ECHO_MISSING, RESULT_BAD_SPEED_INDEX, RESULT_REPLY_MISMATCH,
        RESULT_IMAGE_NOT_PRESENT, RESULT_LINE_SETTING_FAILED, RESULT_WRONG_LENGTH, RESULT_DATA_LENGTH_MISMATCH,
        RESULT_NO_LOADER_ANSWER, RESULT_BAD_MEMORY_CODE, RESULT_BAD_RAW_TEXT, RESULT_DISK_FULL,
        RESULT_IMAGE_FILE_SIZE, RESULT_IMAGE_FILE_STAMP, RESULT_IMAGE_FILE_DAMAGED};
    return codes;
}

// Codes given before anything is sent.
bool refused_unsent(int code)
{
    switch (code) {
    case RESULT_NOT_SUPPORTED: case RESULT_BAD_PROTOCOL: case RESULT_BAD_COMMAND_TYPE: case RESULT_NO_PROTOCOL:
    case RESULT_BAD_OPTION_PREFIX: case RESULT_BAD_OPTION_LETTER: case RESULT_NO_IMAGE_NAME:
    case RESULT_TEXT_IMAGE_UNREADABLE: case RESULT_BAD_MEMORY_FIELD: case RESULT_BAD_LENGTH: case RESULT_NO_DATA_TEXT:
    case RESULT_BAD_RECORD_TYPE: case RESULT_BAD_RECORD: case RESULT_BAD_SPEED_INDEX: case RESULT_WRONG_LENGTH:
    case RESULT_DATA_LENGTH_MISMATCH: case RESULT_BAD_MEMORY_CODE: case RESULT_BAD_RAW_TEXT: case RESULT_DISK_FULL:
    case RESULT_IMAGE_FILE_SIZE: case RESULT_IMAGE_FILE_STAMP: case RESULT_IMAGE_FILE_DAMAGED:
        return true;
    default:
        return false;
    }
}

void write_file(const char *name, const char *text)
{
    FILE *out = std::fopen(name, "w");
    FUZZ_CHECK(out != nullptr);
    std::fputs(text, out);
    std::fclose(out);
}

void set_up_directory()
{
    static bool done = false;
    if (done) return;
    done = true;
    FUZZ_CHECK(write_packed_fixture());
    write_file("img.srec", "S00600004844521B\nS1070100DEADBEEFC0\nS2080200000102030403\nS804000000FB\n");
    write_file("bad.srec", "S1070100DEADBEEFC1\n");
}

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The data bytes of a type-05 command, read from its text as the grammar says.
Bytes data_of_write(const std::string &command)
{
    size_t at = 16;
    while (at < command.size() && is_separator(command[at])) ++at;
    size_t end = at;
    while (end < command.size() && !is_separator(command[end])) ++end;
    Bytes data;
    for (size_t i = at; i + 1 < end; i += 2) data.push_back(ASCII_to_Binary(command[i], command[i + 1]));
    return data;
}

Bytes image_bytes(const IMAGE_STRUCT &image)
{
    Bytes bytes;
    FILE *in = std::fopen(image.file_name.c_str(), "rb");
    FUZZ_CHECK(in != nullptr);
    const long length = static_cast<long>(image.end_address) - image.start_address + 1;
    if (length > 0) {
        bytes.resize(static_cast<size_t>(length));
        FUZZ_CHECK(std::fseek(in, image.file_offset + image.start_address, SEEK_SET) == 0);
        FUZZ_CHECK(std::fread(bytes.data(), 1, bytes.size(), in) == bytes.size());
    }
    std::fclose(in);
    return bytes;
}

void check_success(const RadioLink &link, const std::string &command, const RadioMemory &memory, const Bytes &sent_now)
{
    PROTOCOL_BASE &p = *link.protocol();
    const bool service = p.protocol_field() == PROTOCOL_TYPE_QDLP;
    const int code = service ? static_cast<Protocol_QDLP &>(p).memory_codes[p.command_memory_index()] : -1;
    switch (p.command()) {
    case COMMAND_READ:
        FUZZ_CHECK(service);
        for (int i = 0; i < p.length(); ++i)
            FUZZ_CHECK(p.response()[i] == memory.get(code, static_cast<uint32_t>(p.address() + i)));
        break;
    case COMMAND_WRITE: {
        FUZZ_CHECK(service);
        const Bytes data = data_of_write(command);
        FUZZ_CHECK(data.size() >= static_cast<size_t>(p.length()));
        for (int i = 0; i < p.length(); ++i)
            FUZZ_CHECK(memory.get(code, static_cast<uint32_t>(p.address() + i)) == data[static_cast<size_t>(i)]);
        break;
    }
    case COMMAND_PROGRAM: {
        FUZZ_CHECK(p.image() != nullptr);
        const IMAGE_STRUCT &image = *p.image();
        Bytes bytes = image_bytes(image);
        if (service) {
            for (size_t i = 0; i < bytes.size(); ++i)
                FUZZ_CHECK(memory.get(code, static_cast<uint32_t>(image.start_address) + static_cast<uint32_t>(i)) ==
                           bytes[i]);
        } else if (!bytes.empty()) {
            const int32_t p_at = p.settings().speed_code_address - image.start_address;
            if (p.speed() == 4114 && p_at >= 0 && static_cast<size_t>(p_at) < bytes.size())
                bytes[static_cast<size_t>(p_at)] = p.settings().link_speed.loader_code;
            bytes.insert(bytes.begin(), KT26_LEAD_BYTE);
            FUZZ_CHECK(sent_now == bytes);
        }
        break;
    }
    default:
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    InScratchDirectory scratch;
    set_up_directory();
    setenv("MPTUPG_COM1", "/nonexistent/mpt-fuzz-port", 1);
    RadioLink link{start_up_link_settings(), service_link_makers()};

    RadioMemory memory;
    FakeSerialPort *port = nullptr;
    const std::string input(reinterpret_cast<const char *>(data), size);
    size_t from = 0;
    for (int n = 0; n < MAX_COMMANDS && from < input.size(); ++n) {
        size_t end = input.find('\0', from);
        if (end == std::string::npos) end = input.size();
        const std::string command = input.substr(from, std::min(end - from, MAX_COMMAND_TEXT));
        from = end + 1;

        const size_t written_before = port != nullptr ? port->written.size() : 0;
        const int result = process_command(link, command.c_str());
        FUZZ_CHECK(known_codes().count(result) == 1);
        if (read_hex_field(command.c_str(), 0, 2) == COMMAND_OPEN) {
            // The device did not open; the radio is reached through a fake port.
            port = nullptr;
            if (PROTOCOL_BASE *opened = link.protocol()) {
                auto radio = std::make_unique<TruthfulRadio>(memory, opened->protocol_field() == PROTOCOL_TYPE_KT26,
                                                             link.settings.link_speed.bits_per_second);
                radio->set_line(opened->speed(), 'N', 8, 1);
                port = radio.get();
                opened->use_port(std::move(radio), opened->speed());
            }
            continue;
        }
        if (port == nullptr) continue;
        const Bytes sent_now(port->written.begin() + static_cast<long>(written_before), port->written.end());
        if (refused_unsent(result)) FUZZ_CHECK(sent_now.empty());
        if (result == RESULT_OK) check_success(link, command, memory, sent_now);
    }
    link.close_protocol();
    // Converted images are erased while the scratch directory is still current.
    for (int slot = 0; slot < IMAGE_TABLE_SLOTS; ++slot) link.images().delete_table_entry(slot);
    return 0;
}
