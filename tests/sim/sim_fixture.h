// A radio on its pseudo-terminal and a tiny PC side on the other end, plus
// builders for the bytes the tests send: loaders and request frames.
#ifndef TESTS_SIM_SIM_FIXTURE_H
#define TESTS_SIM_SIM_FIXTURE_H

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "sim/sim_radio.h"
#include "tests/sim/pc_line.h"

constexpr int ANSWER_TIMEOUT_MS = 1000;  // generous: the radio answers within microseconds
constexpr int SILENCE_MS = 150;          // long enough to tell "no answer" from "slow answer"

// Waits until the radio is in the mode (its own timers run on its thread):
// false after timeout_ms.
inline bool wait_for_mode(const SimRadio &radio, SimRadio::Mode mode, int timeout_ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (radio.mode() != mode) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Quiet on the line that the radio whose download ends on a pause takes as
// the end, and a margin.
constexpr int DOWNLOAD_ENDING_QUIET_MS = SIM_DOWNLOAD_IDLE_MS + SILENCE_MS;

inline std::vector<uint8_t> with_checksum(std::vector<uint8_t> frame)
{
    uint8_t sum = 0;
    for (uint8_t b : frame) sum = static_cast<uint8_t>(sum + b);
    frame.push_back(static_cast<uint8_t>(0xFF - sum));
    return frame;
}

inline bool checksum_good(const std::vector<uint8_t> &frame)
{
    uint8_t sum = 0;
    for (uint8_t b : frame) sum = static_cast<uint8_t>(sum + b);
    return !frame.empty() && sum == 0xFF;
}

inline std::vector<uint8_t> address_bytes(int code, uint32_t address)
{
    return {static_cast<uint8_t>(code << 4 | (address >> 16 & 0x0F)), static_cast<uint8_t>(address >> 8),
            static_cast<uint8_t>(address)};
}

inline std::vector<uint8_t> read_request(int code, uint32_t address, uint8_t count)
{
    std::vector<uint8_t> frame{0xF5, 0x11, count};
    for (uint8_t b : address_bytes(code, address)) frame.push_back(b);
    return with_checksum(frame);
}

inline std::vector<uint8_t> write_request(int code, uint32_t address, const std::vector<uint8_t> &data)
{
    const size_t length = data.size() + 4;
    std::vector<uint8_t> frame{0xFF, 0x17, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    for (uint8_t b : address_bytes(code, address)) frame.push_back(b);
    frame.insert(frame.end(), data.begin(), data.end());
    return with_checksum(frame);
}

// A loader of size bytes (a counting pattern) with its speed code at 222.
inline std::vector<uint8_t> loader_image(size_t size, uint8_t speed_code)
{
    std::vector<uint8_t> image(size);
    for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 7 + 1);
    if (size > static_cast<size_t>(SIM_LOADER_SPEED_CODE_ADDRESS)) image[SIM_LOADER_SPEED_CODE_ADDRESS] = speed_code;
    return image;
}

inline bool eventually(const std::function<bool()> &condition, int timeout_ms = ANSWER_TIMEOUT_MS)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class SimFixture : public ::testing::Test {
protected:
    // Opens the pair, starts the radio and opens the PC's end at pc_speed.
    void start(long pc_speed)
    {
        ASSERT_EQ(0, radio.open());
        radio.start();
        pc = std::make_unique<PcLine>(radio.slave_path(), pc_speed);
        ASSERT_TRUE(pc->ok());
    }
    // A radio whose loader already runs at speed, and the PC at that speed.
    void start_in_loader(long speed = 19200)
    {
        radio.start_with_loader_at = speed;
        start(speed);
    }
    // Sends a request and takes the acknowledgement and a reply of reply_size bytes.
    std::vector<uint8_t> exchange(const std::vector<uint8_t> &request, size_t reply_size)
    {
        pc->send(request);
        return pc->receive(1 + reply_size, ANSWER_TIMEOUT_MS);
    }

    // The PC's slow start: 0xFF, a pause, the first two bytes together, then
    // one byte after the other's answer. Falls back to 3600 when the first
    // answer is not 0xA2. Returns every answer in order.
    std::vector<uint8_t> download(const std::vector<uint8_t> &image, int echo_timeout_ms = ANSWER_TIMEOUT_MS)
    {
        pc->send({0xFF});
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        pc->send({image[0], image[1]});
        std::vector<uint8_t> answers = pc->receive(2, echo_timeout_ms);
        if (answers.empty() || answers[0] != 0xA2) pc->set_speed(3600);
        for (size_t i = 2; i < image.size(); ++i) {
            pc->send({image[i]});
            const std::vector<uint8_t> echo = pc->receive(1, echo_timeout_ms);
            if (echo.empty()) break;
            answers.push_back(echo[0]);
        }
        return answers;
    }

    void TearDown() override
    {
        pc.reset();
        radio.stop();
    }

    SimRadio radio;
    std::unique_ptr<PcLine> pc;
};

#endif
