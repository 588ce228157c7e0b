/*
 * Turns one request frame into one reply frame. sim_service_reply picks the request by its first
 * byte, its operation and, for some, the size or the third byte, and refuses what matches nothing.
 * Reads and writes carry a packed address that is decoded before the simulated memory is used. The
 * state outlives the call: a write accepted for RAM is what lets a later start request succeed.
 */
#include "sim/sim_service.h"

#include <algorithm>
#include <iterator>

#include "sim/sim_frames.h"
#include "sim/sim_radio.h"

namespace {

constexpr size_t READ_REQUEST_SIZE = 7;    // F5 11 N A2 A1 A0 cs
constexpr size_t WRITE_HEADER_SIZE = 7;    // FF 17 L L A2 A1 A0
constexpr size_t ADDRESS_IN_LENGTH = 4;    // A2 A1 A0 and the checksum count in L
constexpr uint8_t FLAG_FAILED = 0x01;

struct RadioAddress {
    int code;
    uint32_t address;
};

RadioAddress decode_address(const uint8_t *a)
{
    // 21 80 05 gives memory code 2 and address 0x18005.
    return {a[0] >> 4, static_cast<uint32_t>(a[0] & 0x0F) << 16 | static_cast<uint32_t>(a[1]) << 8 | a[2]};
}

std::vector<uint8_t> refused(uint8_t operation)
{
    std::vector<uint8_t> reply{SIM_REFUSED, operation};
    sim_append_checksum(reply);
    return reply;
}

std::vector<uint8_t> done(uint8_t operation)
{
    // The low half of the first byte counts the bytes between it and the checksum: F3 covers the
    // operation and two zeros.
    std::vector<uint8_t> reply{0xF3, operation, 0x00, 0x00};
    sim_append_checksum(reply);
    return reply;
}

std::vector<uint8_t> read_reply(const std::vector<uint8_t> &request, SimMemory memory)
{
    const size_t count = request[2];
    const RadioAddress where = decode_address(&request[3]);
    std::vector<uint8_t> data;
    if (count == 0 || !sim_memory_read(memory, where.code, where.address, count, data))
        return refused(SIM_OP_READ);
    // N = 255 gives L = 259, sent as 01 03, so the high byte is needed even though N is a single
    // byte.
    const size_t length = count + ADDRESS_IN_LENGTH;
    std::vector<uint8_t> reply(SIM_LONG_HEADER + length);
    const uint8_t header[] = {SIM_LONG_FRAME, SIM_OP_READ, static_cast<uint8_t>(length >> 8),
                              static_cast<uint8_t>(length), request[3], request[4], request[5]};
    std::copy(std::begin(header), std::end(header), reply.begin());
    std::copy(data.begin(), data.end(), reply.begin() + sizeof header);
    reply.back() = sim_checksum(reply.data(), reply.size() - 1);
    return reply;
}

// A fault at address (with memory code, or -1 for any) hits this write.
bool write_hit(long address, int memory_code, RadioAddress where, size_t length)
{
    // A negative address means that no fault is set, and a write without data can hit none.
    if (address < 0 || length == 0) return false;
    if (memory_code >= 0 && memory_code != where.code) return false;
    const uint64_t at = static_cast<uint64_t>(address);
    // The end is exclusive: 4 bytes written at 0x100 are hit by a fault at 0x103 but not by one at
    // 0x104.
    return where.address <= at && at < static_cast<uint64_t>(where.address) + length;
}

std::vector<uint8_t> write_reply(const std::vector<uint8_t> &request, SimMemory memory,
                                 SimServiceState &state, const SimFaults &faults)
{
    const size_t length = static_cast<size_t>(request[2]) << 8 | request[3];
    // Keeps the subtraction below from wrapping round and makes sure the three address bytes are
    // there to decode.
    if (length < ADDRESS_IN_LENGTH || request.size() < WRITE_HEADER_SIZE + 1) return refused(SIM_OP_WRITE);
    const size_t count = length - ADDRESS_IN_LENGTH;
    const RadioAddress where = decode_address(&request[4]);
    // Stays in force when the refusing fault hits, so refusal wins over a drop at the same address
    // and memory is not touched.
    SimWriteError error = SIM_WRITE_INJECTED;
    if (!write_hit(faults.refuse_write_at, faults.refuse_write_memory, where, count)) {
        // A dropped write is answered as a good one: the radio's memory alone tells.
        error = write_hit(faults.drop_write_at, faults.drop_write_memory, where, count)
                    ? SIM_WRITE_OK
                    : sim_memory_write(memory, where.code, where.address, &request[WRITE_HEADER_SIZE], count);
    }
    std::vector<uint8_t> reply;
    if (error != SIM_WRITE_OK) {
        reply = {0xF4, SIM_WRITE_FAILED, FLAG_FAILED, static_cast<uint8_t>(error), static_cast<uint8_t>(where.code)};
    } else {
        // A write to RAM without data does not count as loading an extension.
        if (where.code == SIM_MEMORY_RAM && count > 0) state.extension_loaded = true;
        reply = {0xF4, SIM_OP_WRITE, request[4], request[5], request[6]};
    }
    sim_append_checksum(reply);
    return reply;
}

}  // namespace

std::vector<uint8_t> sim_service_reply(const std::vector<uint8_t> &request, SimMemory memory,
                                       SimServiceState &state, const SimFaults &faults)
{
    // A frame of one or two bytes gets operation 0, which matches no request below, so request[2]
    // is read only when it exists. The frame must hold at least one byte.
    const uint8_t operation = request.size() > 2 ? request[1] : 0x00;
    if (request[0] == 0xF5 && operation == SIM_OP_READ && request.size() == READ_REQUEST_SIZE)
        return read_reply(request, memory);
    if (request[0] == SIM_LONG_FRAME && operation == SIM_OP_WRITE)
        return write_reply(request, memory, state, faults);
    if (request[0] == 0xF1 && operation == SIM_OP_START_EXTENSION) {
        if (!state.extension_loaded) return refused(operation);
        state.extension_running = true;
        return done(operation);
    }
    if (request[0] == 0xF2 && operation == SIM_OP_ERASE && request[2] == SIM_ERASE_FLASH) {
        sim_memory_erase_flash(memory);
        return done(operation);
    }
    return refused(operation);
}
