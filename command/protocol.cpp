// The protocol base: parsing of command strings of types 02 to 05 into the packet
// description, the packet loop, and the interrupt mask kept around every command.
#include "command/protocol.h"

#include <cstring>

#include "core/hex_text.h"
#include "core/progress.h"
#include "core/result_codes.h"
#include "images/fileinfo.h"
#include "platform/files.h"
#include "platform/operator_stop.h"
#include "platform/timed_reads.h"

namespace {
int stop_requested() { return operator_stop_requested() ? RESULT_STOPPED_BY_OPERATOR : RESULT_OK; }
}  // namespace

PROTOCOL_BASE::PROTOCOL_BASE()
{
    // Long waits for the radio turn the busy indicator, wherever it is shown.
    set_long_wait_tick(progress_busy_tick);
}

PROTOCOL_BASE::~PROTOCOL_BASE() = default;

void PROTOCOL_BASE::use_port(std::unique_ptr<SerialPort> port, int32_t speed)
{
    serial_port = std::move(port);
    line_speed = speed;
}

int PROTOCOL_BASE::Set_Specific_Variables() { return RESULT_NOT_SUPPORTED; }
int PROTOCOL_BASE::Translate_Packet() { return RESULT_NOT_SUPPORTED; }
int PROTOCOL_BASE::Send_Packet(int) { return RESULT_NOT_SUPPORTED; }
int PROTOCOL_BASE::Wait_for_Data(int) { return RESULT_NOT_SUPPORTED; }
int PROTOCOL_BASE::Return_Response() { return RESULT_NOT_SUPPORTED; }

int PROTOCOL_BASE::Packet_Loop(const char *command)
{
    return Run_Command([&] { return Receive_Packet(command); });
}

int PROTOCOL_BASE::Run_Command(const std::function<int()> &describe)
{
    // Once the operator has asked for a stop no frame starts; one that has
    // begun to go out is written whole by Send_Packet, and the wait for its
    // answer ends at once (the port's idle hook).
    if (operator_stop_requested()) return RESULT_STOPPED_BY_OPERATOR;
    int result = describe();
    Save_and_Set_Interrupts();
    if (result == RESULT_OK) result = Set_Specific_Variables();
    while (result == RESULT_OK && remaining_blocks > 0) {
        report_blocks();
        result = stop_requested();
        if (result == RESULT_OK) result = Translate_Packet();
        // sub_packets is read afresh before every pair: a protocol may change it
        // while the block goes out.
        for (int i = 0; result == RESULT_OK && i < sub_packets; ++i) {
            result = stop_requested();
            if (result == RESULT_OK) result = Send_Packet(i);
            if (result == RESULT_OK) result = Wait_for_Data(i);
        }
        --remaining_blocks;
    }
    if (result == RESULT_OK) report_blocks();
    Cleanup_Specific_Variables();
    // A wait that the stop cut short fails in the protocol's own words (no
    // acknowledgement, a reply missing); the cause was the operator.
    if (result != RESULT_OK && operator_stop_requested()) result = RESULT_STOPPED_BY_OPERATOR;
    if (result == RESULT_OK) Return_Response();
    return result;
}

void PROTOCOL_BASE::report_blocks() const
{
    if (link_report == nullptr) return;
    BlocksSent sent;
    sent.protocol_field = protocol_type;
    sent.programming = command_type == COMMAND_PROGRAM && image_entry != nullptr;
    sent.image = &requested_image;
    sent.done = total_blocks - remaining_blocks;
    sent.total = total_blocks;
    sent.block_bytes = block_size;
    if (sent.programming) sent.image_bytes = image_entry->end_address - image_entry->start_address + 1;
    link_report->blocks_sent(sent);
}

void PROTOCOL_BASE::clear_packet_description()
{
    // clear() keeps the strings' storage, so that later commands of the same
    // size take no memory.
    remaining_blocks = 0;
    total_blocks = 0;
    command_type = 0;
    requested_image.clear();
    text_stream = nullptr;
    image_entry = nullptr;
    given_image = IMAGE_STRUCT{};
    given_bytes = nullptr;
    block_size = 0;
    sub_packets = 0;
    command_address = 0;
    memory_field_index = 0;
    reserved_d = 0;
    reserved_v = 0;
    force_flag = 0;
    raw_text.clear();
    data_bytes.clear();
    command_length = 0;
    block_address = 0;
}

namespace {

bool is_word_separator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The first word from text on, skipping separators before it.
void copy_first_word(const char *text, std::string &word)
{
    while (is_word_separator(*text)) ++text;
    const char *end = text;
    while (*end != '\0' && !is_word_separator(*end)) ++end;
    word.assign(text, static_cast<size_t>(end - text));
}

}  // namespace

bool memory_field_index_valid(long index)
{
    return index >= MEMORY_FIELD_INDEX_MIN && index <= MEMORY_FIELD_INDEX_MAX &&
           index != MEMORY_FIELD_INDEX_UNUSED;
}

int PROTOCOL_BASE::Receive_Packet(const char *command)
{
    clear_packet_description();
    command_type = static_cast<int16_t>(read_hex_field(command, 0, 2));

    switch (command_type) {
    case COMMAND_RAW:
    case COMMAND_RAW_REPLY:
        if (strnlen(command, RAW_TEXT_POSITION + MAX_RAW_TEXT + 1) > RAW_TEXT_POSITION + MAX_RAW_TEXT)
            return RESULT_WRONG_LENGTH;
        raw_text.assign(command + RAW_TEXT_POSITION);
        return RESULT_OK;

    case COMMAND_READ:
    case COMMAND_WRITE: {
        const long index = read_hex_field(command, 2, 2) + 1;
        if (!memory_field_index_valid(index)) return RESULT_BAD_MEMORY_FIELD;
        memory_field_index = static_cast<int16_t>(index);
        reserved_d = static_cast<int16_t>(read_hex_field(command, 4, 2));
        command_address = static_cast<int32_t>(read_hex_field(command, 6, 6));
        command_length = static_cast<int16_t>(read_hex_field(command, 12, 4));
        // The length is a 16-bit signed number: 8000 to FFFF would read as a
        // negative count, which no memory holds.
        if (command_length <= 0) return RESULT_BAD_LENGTH;
        if (command_type == COMMAND_READ) {
            if (command_length > MAX_READ_LENGTH) return RESULT_BAD_LENGTH;
            return RESULT_OK;
        }
        std::string digits;
        if (strnlen(command, DATA_TEXT_POSITION) == DATA_TEXT_POSITION)
            copy_first_word(command + DATA_TEXT_POSITION, digits);
        if (digits.empty()) return RESULT_NO_DATA_TEXT;
        // An odd last digit is no byte.
        for (size_t i = 0; i + 1 < digits.size(); i += 2) data_bytes.push_back(ASCII_to_Binary(digits[i], digits[i + 1]));
        return check_write_length();
    }

    case COMMAND_PROGRAM:
        return program_device_parser(command);

    default:
        return RESULT_OK;
    }
}

int PROTOCOL_BASE::check_write_length() const
{
    // EEPROM and the other byte memories must get exactly the bytes the length
    // gives.
    if ((memory_field_index <= 7 || memory_field_index == 11) &&
        static_cast<long>(data_bytes.size()) != command_length)
        return RESULT_DATA_LENGTH_MISMATCH;
    return RESULT_OK;
}

int PROTOCOL_BASE::describe_raw(int16_t type, const char *text)
{
    clear_packet_description();
    command_type = type;
    // The text of a command string from its third character: at least one
    // character, at most MAX_RAW_TEXT.
    const size_t length = strnlen(text, MAX_RAW_TEXT + 1);
    if (length == 0 || length > MAX_RAW_TEXT) return RESULT_WRONG_LENGTH;
    raw_text.assign(text, length);
    return RESULT_OK;
}

int PROTOCOL_BASE::describe_memory(int16_t type, long memory_field, long address, long count)
{
    clear_packet_description();
    command_type = type;
    const long index = memory_field + 1;
    if (!memory_field_index_valid(index)) return RESULT_BAD_MEMORY_FIELD;
    memory_field_index = static_cast<int16_t>(index);
    if (address < 0 || address > MAX_COMMAND_ADDRESS) return RESULT_BAD_EEPROM_ADDRESS;
    command_address = static_cast<int32_t>(address);
    if (count <= 0 || count > MAX_COMMAND_LENGTH) return RESULT_BAD_LENGTH;
    command_length = static_cast<int16_t>(count);
    return RESULT_OK;
}

int PROTOCOL_BASE::describe_read(long memory_field, long address, long count)
{
    const int result = describe_memory(COMMAND_READ, memory_field, address, count);
    if (result != RESULT_OK) return result;
    return command_length > MAX_READ_LENGTH ? RESULT_BAD_LENGTH : RESULT_OK;
}

int PROTOCOL_BASE::describe_write(long memory_field, long address, const unsigned char *data, long count)
{
    const int result = describe_memory(COMMAND_WRITE, memory_field, address, count);
    if (result != RESULT_OK) return result;
    data_bytes.assign(data, data + count);
    return check_write_length();
}

int PROTOCOL_BASE::describe_program_bytes(long memory_field, long start_address, const uint8_t *bytes, long count)
{
    clear_packet_description();
    command_type = COMMAND_PROGRAM;
    const long field_index = memory_field + 1;
    if (!memory_field_index_valid(field_index)) return RESULT_BAD_MEMORY_FIELD;
    if (bytes == nullptr || count <= 0) return RESULT_IMAGE_NOT_PRESENT;
    if (start_address < 0 || start_address + count - 1 > MAX_COMMAND_ADDRESS) return RESULT_BAD_EEPROM_ADDRESS;
    memory_field_index = static_cast<int16_t>(field_index);
    given_image.image_name = USER_IMAGE_NAME;
    given_image.start_address = static_cast<int32_t>(start_address);
    given_image.end_address = static_cast<int32_t>(start_address + count - 1);
    given_bytes = bytes;
    image_entry = &given_image;
    return RESULT_OK;
}

long PROTOCOL_BASE::read_image(int32_t address, uint8_t *into, size_t want) const
{
    if (given_bytes != nullptr) {
        // The addresses were checked against the image's when the block was cut.
        std::memcpy(into, given_bytes + (address - given_image.start_address), want);
        return static_cast<long>(want);
    }
    return read_file_at(image_entry->handle, into, want, static_cast<int64_t>(address) + image_entry->file_offset);
}

int PROTOCOL_BASE::Save_and_Set_Interrupts()
{
    saved_pic_mask = pic_->read_mask();
    pic_->write_mask(PIC_SERIAL_ONLY_MASK);
    return RESULT_OK;
}

int PROTOCOL_BASE::Cleanup_Specific_Variables()
{
    switch (command_type) {
    case COMMAND_RAW:
    case COMMAND_RAW_REPLY:
        raw_text.clear();
        break;
    case COMMAND_WRITE:
        data_bytes.clear();
        break;
    case COMMAND_PROGRAM:
        requested_image.clear();
        if (image_entry != nullptr && image_entry->handle != 0) close_file(image_entry->handle);
        break;
    default:
        break;
    }
    pic_->write_mask(saved_pic_mask);
    return RESULT_OK;
}
