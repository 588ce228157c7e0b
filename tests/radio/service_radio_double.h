// The radio's side of the service protocol for the FakeSerialPort: every request
// frame the PC writes is answered at once with the acknowledgement and a reply
// made from a small memory, so that the protocol's splitting and assembling can
// be followed frame by frame in no real time. A test may replace the answer to
// any frame.
#ifndef TESTS_RADIO_SERVICE_RADIO_DOUBLE_H
#define TESTS_RADIO_SERVICE_RADIO_DOUBLE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "command/protocol.h"
#include "command/radio_link.h"
#include "radio/protqdlp.h"
#include "tests/support/fake_serial_port.h"
#include "tests/support/hex_bytes.h"

inline Bytes pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7 + i / 256);
    return b;
}

struct ServiceRadioDouble {
    static constexpr uint32_t MEMORY_SIZE = 0x100000;  // 20 address bits

    ServiceRadioDouble()
    {
        for (int code : {0, 4, 5, 8}) memory[code] = Bytes(MEMORY_SIZE, 0xFF);
    }

    // The request frames as they went out, one entry per write_block.
    std::vector<Bytes> frames;
    std::map<int, Bytes> memory;  // by memory code on the wire
    // Set: answers frame number k (from 0) instead of the radio; bytes as they
    // come back, the acknowledgement included.
    std::function<Bytes(size_t k, const Bytes &frame)> answer;

    void attach(FakeSerialPort &port)
    {
        port.on_write = [this](FakeSerialPort &p, const Bytes &frame) {
            frames.push_back(frame);
            p.arrive(answer ? answer(frames.size() - 1, frame) : reply(frame));
        };
    }

    static int code_of(const Bytes &f, size_t at) { return f[at] >> 4; }
    static uint32_t address_of(const Bytes &f, size_t at)
    {
        return static_cast<uint32_t>((f[at] & 0x0F) << 16 | f[at + 1] << 8 | f[at + 2]);
    }

    Bytes reply(const Bytes &f)
    {
        Bytes out{QDLP_ACKNOWLEDGE};
        Bytes frame;
        if (f[0] == 0xF5 && f[1] == QDLP_OP_READ) {
            const int n = f[2];
            const Bytes &m = memory[code_of(f, 3)];
            const uint32_t a = address_of(f, 3);
            frame = {0xFF, QDLP_OP_READ, 0, static_cast<uint8_t>(n + 4), f[3], f[4], f[5]};
            frame[2] = static_cast<uint8_t>((n + 4) >> 8);
            frame.insert(frame.end(), m.begin() + a, m.begin() + a + n);
        } else if (f[0] == 0xFF && f[1] == QDLP_OP_WRITE) {
            const size_t n = static_cast<size_t>(f[2] << 8 | f[3]) - 4;
            Bytes &m = memory[code_of(f, 4)];
            const uint32_t a = address_of(f, 4);
            std::copy(f.begin() + 7, f.begin() + 7 + static_cast<long>(n), m.begin() + a);
            frame = {0xF4, QDLP_OP_WRITE, f[4], f[5], f[6]};
        } else {
            frame = {0xF3, f[1], 0x00, 0x00};
        }
        const Bytes whole = sealed(frame);
        out.insert(out.end(), whole.begin(), whole.end());
        return out;
    }
};

// A service-protocol object on a FakeSerialPort, made the current protocol.
class ServiceProtocolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto protocol = std::make_unique<Protocol_QDLP>();
        auto fake = std::make_unique<FakeSerialPort>();
        port = fake.get();
        protocol->use_port(std::move(fake), 19200);
        qdlp = protocol.get();
        link.use_protocol(std::move(protocol));
        radio.attach(*port);
    }
    void TearDown() override { link.close_protocol(); }

    Bytes written_frame(size_t k) const { return radio.frames.at(k); }

    RadioLink link;
    unsigned char got[RESPONSE_BUFFER_SIZE] = {};  // where the memory operations read into
    Protocol_QDLP *qdlp = nullptr;
    FakeSerialPort *port = nullptr;
    ServiceRadioDouble radio;
};

#endif
