// The radio service protocol: one request frame per block, then the radio's
// acknowledgement and its reply. Blocks: raw requests are one block; reads ask at
// most 255 bytes a frame, writes and image downloads carry at most 512.
#include "radio/protqdlp.h"

#include <cstring>

#include "platform/timed_reads.h"
#include "core/hex_text.h"
#include "core/progress.h"
#include "core/result_codes.h"
#include "images/fileinfo.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "radio/qdlp_frames.h"

namespace {

constexpr uint8_t BUSY_EVERY_BLOCK = 1;   // the busy indicator turns once per block
constexpr long SLOWEST_LINE = 300;        // bits/s, when the port cannot tell its speed

int32_t blocks_for(int32_t bytes, int32_t per_block) { return (bytes + per_block - 1) / per_block; }

// The block of a read or write now being sent: its first byte's distance from
// the command's address, and its size (the last block takes what is left).
struct BlockSpan {
    int32_t offset;
    int count;
};
BlockSpan current_block(int32_t length, int32_t per_block, int32_t remaining)
{
    const int32_t k = blocks_for(length, per_block) - remaining;
    int count = per_block;
    if (remaining == 1 && length % per_block != 0) count = length % per_block;
    return {per_block * k, count};
}

}  // namespace

Protocol_QDLP::Protocol_QDLP()
{
    protocol_type = PROTOCOL_TYPE_QDLP;  // what the link answers when asked what it speaks
    // The address nibble the loader expects for each memory field + 1: the loader
    // extension's RAM (field 00) and field 01 take 8, the EEPROMs 0, FLASH
    // (field 05) 4 and field 06 5.
    memory_codes[1] = 8;
    memory_codes[2] = 8;
    memory_codes[6] = 4;
    memory_codes[7] = 5;
}

Protocol_QDLP::~Protocol_QDLP()
{
    if (serial_port) serial_port->set_dtr(0);
    serial_port.reset();  // closes the line
}

int Protocol_QDLP::Set_Specific_Variables()
{
    // 0 lets the protocol choose. A negative size (8000..FFFF in the command) is
    // taken as the above-512 value it is written as, so that it cannot count the
    // blocks negative and report an image as sent when nothing went out.
    if (block_size <= 0 || block_size > QDLP_MAX_WRITE_BLOCK) block_size = QDLP_MAX_WRITE_BLOCK;
    sub_packets = 1;
    progress_busy_period(BUSY_EVERY_BLOCK);

    switch (command_type) {
    case COMMAND_RAW:
    case COMMAND_RAW_REPLY:
        remaining_blocks = 1;
        break;
    case COMMAND_READ:
        remaining_blocks = blocks_for(command_length, QDLP_MAX_READ_BLOCK);
        break;
    case COMMAND_WRITE:
        remaining_blocks = blocks_for(command_length, QDLP_MAX_WRITE_BLOCK);
        break;
    case COMMAND_PROGRAM:
        if (image_entry == nullptr) return RESULT_IMAGE_NOT_PRESENT;
        remaining_blocks = (image_entry->end_address - image_entry->start_address + block_size) / block_size;
        total_blocks = remaining_blocks;
        break;
    default:
        break;
    }

    if (command_type == COMMAND_READ || command_type == COMMAND_WRITE || command_type == COMMAND_PROGRAM) {
        if (memory_field_index < 0 || memory_field_index >= QDLP_MEMORY_CODES) return RESULT_BAD_MEMORY_CODE;
    }

    return command_type == COMMAND_PROGRAM ? open_image_file() : RESULT_OK;
}

int Protocol_QDLP::open_image_file()
{
    if (image_in_memory()) return RESULT_OK;
    image_entry->handle = open_file_for_reading(image_entry->file_name.c_str());
    if (image_entry->handle < 0) {
        image_entry->handle = 0;
        image_entry->file_name.clear();
        return RESULT_IMAGE_NOT_PRESENT;
    }
    // A file too short for its image would leave holes: nothing is sent.
    FileStatus status;
    const int64_t needed = int64_t{image_entry->file_offset} + image_entry->end_address + 1;
    if (!file_status(image_entry->file_name.c_str(), status) || status.size < needed)
        return RESULT_IMAGE_FILE_DAMAGED;
    return RESULT_OK;
}

int Protocol_QDLP::Translate_Packet()
{
    progress_busy_tick();
    std::memset(transmit_buffer, 0, sizeof transmit_buffer);
    const uint8_t memory_code =
        (memory_field_index >= 0 && memory_field_index < QDLP_MEMORY_CODES) ? memory_codes[memory_field_index] : 0;

    switch (command_type) {
    case COMMAND_RAW:
    case COMMAND_RAW_REPLY:
        return qdlp_encode_raw(raw_text, transmit_buffer, sizeof transmit_buffer) < 0 ? RESULT_BAD_RAW_TEXT : RESULT_OK;
    case COMMAND_READ:
        return translate_read(memory_code);
    case COMMAND_WRITE:
        return translate_write(memory_code);
    case COMMAND_PROGRAM:
        return translate_image_block(memory_code);
    default:
        return RESULT_OK;
    }
}

int Protocol_QDLP::translate_read(uint8_t memory_code)
{
    const BlockSpan span = current_block(command_length, QDLP_MAX_READ_BLOCK, remaining_blocks);
    block_address = command_address + span.offset;
    qdlp_build_read(transmit_buffer, memory_code, static_cast<uint32_t>(block_address), static_cast<uint8_t>(span.count));
    return RESULT_OK;
}

int Protocol_QDLP::translate_write(uint8_t memory_code)
{
    const BlockSpan span = current_block(command_length, QDLP_MAX_WRITE_BLOCK, remaining_blocks);
    block_address = command_address + span.offset;
    const int count = span.count;
    const size_t first = static_cast<size_t>(block_address - command_address);
    // The parser has measured the data against the length for the byte
    // memories; this keeps data that were not measured from being read past
    // their end.
    if (data_bytes.size() < first + static_cast<size_t>(count)) return RESULT_DATA_LENGTH_MISMATCH;
    qdlp_build_write_head(transmit_buffer, memory_code, static_cast<uint32_t>(block_address), count);
    std::memcpy(transmit_buffer + QDLP_ADDRESSED_HEADER, &data_bytes[first], static_cast<size_t>(count));
    qdlp_seal_write(transmit_buffer, count);
    return RESULT_OK;
}

int Protocol_QDLP::translate_image_block(uint8_t memory_code)
{
    const int32_t block = total_blocks - remaining_blocks;
    command_address = image_entry->start_address + block * block_size;
    int32_t wanted = image_entry->end_address - command_address + 1;
    if (wanted > block_size) wanted = block_size;
    if (wanted < 0) wanted = 0;
    // A file that ends before the image does, or cannot be read, would send the
    // radio a block with a hole in it: the download ends instead.
    uint8_t *data = transmit_buffer + QDLP_ADDRESSED_HEADER;
    const long read = read_image(command_address, data, static_cast<size_t>(wanted));
    if (read < 0) return RESULT_IMAGE_NOT_PRESENT;
    if (read != wanted) return RESULT_IMAGE_FILE_DAMAGED;
    const int32_t got = static_cast<int32_t>(read);
    qdlp_build_write_head(transmit_buffer, memory_code, static_cast<uint32_t>(command_address), got);
    qdlp_seal_write(transmit_buffer, got);
    return RESULT_OK;
}

int Protocol_QDLP::Send_Packet(int)
{
    if (!serial_port) return RESULT_PORT_WRITE_FAILED;
    const int length = qdlp_frame_length(transmit_buffer);
    // Whatever is waiting now came before this request and answers none of
    // it: a late or repeated answer to an earlier one, or noise. Left there,
    // it would be taken for this frame's answer.
    serial_port->clear_rx_buffer();
    serial_port->write_block(transmit_buffer, length);

    if (serial_port->status() < 0) return RESULT_PORT_WRITE_FAILED;

    // The frame must have left the PC before the answer is awaited. It needs its
    // wire time to go out, and the radio cannot answer before it has all of it:
    // wait that long in one go (ended early by the answer itself, which means
    // the frame is out), rather than waking every poll. Then the transmitter is
    // asked; one that has not emptied within twice the wire time and half a
    // second more is stuck, and nothing of the exchange can be trusted.
    long speed = serial_port->line_speed();
    if (speed <= 0) speed = line_speed > 0 ? line_speed : SLOWEST_LINE;
    const int32_t wire_ms = wire_time_ms(speed, length);
    const int64_t stuck_at = monotonic_ms() + 2 * int64_t{wire_ms} + QDLP_TX_DRAIN_MARGIN;
    serial_port->wait_for_data(wire_ms);
    bool empty = serial_port->is_tx_empty() != 0;
    while (!empty && monotonic_ms() < stuck_at) {
        delay_ms(POLL_MS);
        empty = serial_port->is_tx_empty() != 0;
    }
    if (serial_port->status() < 0 || !empty) return RESULT_PORT_WRITE_FAILED;
    return RESULT_OK;
}

int Protocol_QDLP::receive_reply_rest(SerialPort &port, uint8_t *reply, size_t room, size_t &length)
{
    switch (reply[0]) {
    case QDLP_REPLY_REFUSED:
        return RESULT_RADIO_REFUSED;
    case QDLP_REPLY_SHORT:
    case QDLP_REPLY_STATUS: {
        const int rest = static_cast<int>(qdlp_reply_length(reply)) - QDLP_REPLY_HEAD;
        ReadBufferTimed(port, reply + QDLP_REPLY_HEAD, rest,
                        reply[0] == QDLP_REPLY_SHORT ? QDLP_SHORT_REST_TIMEOUT : QDLP_REST_TIMEOUT);
        if (port.count() < rest) return RESULT_REPLY_INCOMPLETE;
        length = qdlp_reply_length(reply);
        return RESULT_OK;
    }
    case QDLP_LONG_FRAME: {
        const int low = ReadCharTimed(port, QDLP_REST_TIMEOUT);
        if (low < 0) return RESULT_REPLY_MISSING;
        reply[3] = static_cast<uint8_t>(low);
        const size_t body = static_cast<size_t>(qdlp_long_length(reply));
        // A long frame holds at least its checksum; and it must fit where it is
        // received: nothing is stored past the buffer.
        if (body == 0 || body + QDLP_LONG_HEADER > room) return RESULT_REPLY_INCOMPLETE;
        ReadBufferTimed(port, reply + QDLP_LONG_HEADER, static_cast<int>(body), QDLP_REST_TIMEOUT);
        if (port.count() == 0) return RESULT_REPLY_MISSING;
        if (static_cast<size_t>(port.count()) < body) return RESULT_REPLY_INCOMPLETE;
        length = body + QDLP_LONG_HEADER;
        return RESULT_OK;
    }
    default:
        // None of the radio's reply forms: most likely a corrupted first byte.
        // Its length is unknown, so nothing further is read or tested.
        return RESULT_REPLY_CHECKSUM;
    }
}

int Protocol_QDLP::Wait_for_Data(int)
{
    SerialPort &port = *serial_port;
    const size_t offset = command_type == COMMAND_READ ? static_cast<size_t>(block_address - command_address) : 0;
    uint8_t *reply = response_buffer + offset;
    const size_t room = sizeof response_buffer - offset;

    if (ReadCharTimed(port, QDLP_ACK_TIMEOUT) != QDLP_ACKNOWLEDGE) return RESULT_NO_ACKNOWLEDGE;
    if (command_type == COMMAND_RAW) return RESULT_OK;

    ReadBufferTimed(port, reply, QDLP_REPLY_HEAD, QDLP_REPLY_TIMEOUT);
    if (port.count() < QDLP_REPLY_HEAD) return RESULT_REPLY_MISSING;
    size_t length = 0;
    const int received = receive_reply_rest(port, reply, room, length);
    if (received != RESULT_OK) return received;

    if (command_type != COMMAND_READ && reply[1] == QDLP_WRITE_FAILED) {
        // The radio's error report, for the caller; such a reply's checksum is
        // not tested.
        const uint8_t failed = reply[2] != 0 ? 1 : 0;
        const uint8_t detail_high = reply[3];
        const uint8_t detail_low = reply[4];
        response_buffer[0] = failed;
        response_buffer[1] = detail_high;
        response_buffer[2] = detail_low;
        return RESULT_RADIO_WRITE_FAILED;
    }
    if (!qdlp_checksum_ok(reply, length)) return RESULT_REPLY_CHECKSUM;
    // A good frame must also answer what was asked: a status frame is no read,
    // and a read of another address or length is no read of this block.
    if (command_type == COMMAND_READ && !qdlp_read_reply_answers(transmit_buffer, reply, length))
        return RESULT_REPLY_MISMATCH;
    if ((command_type == COMMAND_WRITE || command_type == COMMAND_PROGRAM) && !qdlp_write_reply_answers(reply, length))
        return RESULT_REPLY_MISMATCH;

    if (command_type == COMMAND_READ && length > QDLP_ADDRESSED_HEADER + 1)
        std::memmove(reply, reply + QDLP_ADDRESSED_HEADER, length - QDLP_ADDRESSED_HEADER - 1);
    return RESULT_OK;
}

int Protocol_QDLP::Return_Response() { return RESULT_OK; }
