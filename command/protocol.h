// PROTOCOL_BASE: what the two link protocols have in common, and the packet loop
// through which one command string is carried out on the current protocol object.
//
// Principles of operation
// - A command string (types 02, 03, 04, 05, 0C) is parsed into the packet
//   description (Receive_Packet, program_device_parser). Every command clears the
//   description first; the transmit and response buffers keep their contents.
// - Packet_Loop runs one command: parse, mask the PC's interrupts, set up, then
//   block after block build, send and check, then clean up and restore the mask.
//   Only the loop calls the virtual operations, in that order.
// - The first non-zero result ends the command and is returned unchanged; the
//   clean-up always runs (texts freed, image file closed, mask restored), and
//   Return_Response only runs after full success.
// - A stop asked for by the operator (platform/operator_stop.h) starts no new
//   frame: the command ends with 214 before its next Send_Packet, and a
//   failure while the stop is noted (a wait it cut short) is 214 too.
// - A command can also come as a description filled by typed calls (the radio
//   link, command/radio_link.h) in place of a text: Run_Command takes the
//   step that fills it, and from there on both are the same loop.
// - A derived class's destructor closes the serial port; this base does not.
#ifndef COMMAND_PROTOCOL_H
#define COMMAND_PROTOCOL_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "command/link_report.h"
#include "command/link_settings.h"
#include "images/fileinfo.h"
#include "platform/interrupt_controller.h"
#include "platform/serial_port.h"

constexpr int TRANSMIT_BUFFER_SIZE = 1025;
// The radio's answers and read data land in the response buffer; callers also
// build command strings there. 1024 bytes of data, and room beyond them for the
// header and checksum of the last read frame and for a command text's terminator.
constexpr int RESPONSE_DATA_SIZE = 1024;
constexpr int RESPONSE_BUFFER_SIZE = RESPONSE_DATA_SIZE + 8;

// Protocol field of the type-01 command.
constexpr int16_t PROTOCOL_TYPE_KT26 = 0;
constexpr int16_t PROTOCOL_TYPE_QDLP = 3;

// Command types, positions 0-1 of a command string.
constexpr int16_t COMMAND_OPEN = 0x01;
constexpr int16_t COMMAND_RAW = 0x02;
constexpr int16_t COMMAND_RAW_REPLY = 0x03;
constexpr int16_t COMMAND_READ = 0x04;
constexpr int16_t COMMAND_WRITE = 0x05;
constexpr int16_t COMMAND_PROGRAM = 0x0C;

// Memory field + 1, as the packet description keeps it: 1..13; 5 (memory field
// 04) names no memory.
constexpr long MEMORY_FIELD_INDEX_MIN = 1;
constexpr long MEMORY_FIELD_INDEX_MAX = 13;
constexpr long MEMORY_FIELD_INDEX_UNUSED = 5;
bool memory_field_index_valid(long index);

// Limits of the parsed texts and fields.
constexpr size_t RAW_TEXT_POSITION = 2;      // types 02, 03: the raw text starts here
constexpr size_t MAX_RAW_TEXT = 33;          // characters of a raw request text
constexpr size_t DATA_TEXT_POSITION = 16;    // type 05: the data text starts here
constexpr int16_t MAX_READ_LENGTH = 1024;    // type 04: bytes one read command can ask
constexpr long MAX_COMMAND_ADDRESS = 0xFFFFFF;  // types 04, 05: six hex digits of the address field
constexpr long MAX_COMMAND_LENGTH = 0x7FFF;     // types 04, 05: the length field, a positive 16-bit number
constexpr size_t PROGRAM_FIXED_MIN_LENGTH = 15;  // type 0C fixed form: more than 14 characters
constexpr size_t PROGRAM_NAME_POSITION = 12;     // type 0C fixed form: the image name
constexpr size_t PROGRAM_OPTIONS_POSITION = 2;   // type 0C option form: the options
constexpr size_t MAX_PROGRAM_TEXT = 1049;    // option text, or a fixed-form image name
constexpr int FLOPPY_PAUSE_MS = 3000;        // after a type-0C parse on a floppy drive

class PROTOCOL_BASE {
public:
    PROTOCOL_BASE();
    virtual ~PROTOCOL_BASE();
    PROTOCOL_BASE(const PROTOCOL_BASE &) = delete;
    PROTOCOL_BASE &operator=(const PROTOCOL_BASE &) = delete;

    // The operations a protocol carries out; here they do nothing and return 5.
    virtual int Set_Specific_Variables();
    virtual int Translate_Packet();
    virtual int Send_Packet(int i);
    virtual int Wait_for_Data(int i);
    virtual int Return_Response();

    // Runs one command of type 02, 03, 04, 05 or 0C; returns its result code.
    int Packet_Loop(const char *command);
    // The same loop for a command whose description `describe` fills (after
    // clearing it): 0, or the refusal a parser would give.
    int Run_Command(const std::function<int()> &describe);

    // The descriptions of the typed calls, cleared first and checked as the
    // parser checks the text of the same command; 0 or its refusal.
    int describe_raw(int16_t type, const char *text);
    int describe_read(long memory_field, long address, long count);
    int describe_write(long memory_field, long address, const unsigned char *data, long count);
    int describe_program(long memory_field, const char *image_name);
    // A programming command of the image whose count bytes the caller holds,
    // for addresses start_address on: no image table, no file. The bytes
    // must stay until the command has run.
    int describe_program_bytes(long memory_field, long start_address, const uint8_t *bytes, long count);

    int Receive_Packet(const char *command);
    int program_device_parser(const char *command);
    // The two forms of a programming command: " -Tn -Fname ..." options after
    // the type, or fixed fields followed by the name. 0 or a result code.
    int parse_program_options(const char *options, long &field_index);
    int parse_program_fixed(const char *command, long &field_index);
    // What both forms end with: the memory field judged, the image entered in
    // the image table. 0 or a result code.
    int enter_program_image(long field_index);
    // Of the programming command's image, want bytes from address on, read
    // into `into` from the caller's bytes or the image's file: the count
    // read, negative when the file cannot be read.
    long read_image(int32_t address, uint8_t *into, size_t want) const;
    // The image came as the caller's bytes: there is no file to open.
    bool image_in_memory() const { return given_bytes != nullptr; }
    int Save_and_Set_Interrupts();
    int Cleanup_Specific_Variables();

    // What the one who opens the object gives it (the radio link, or a test
    // with a port of its own): the protocol field it answers to, the port
    // already open at speed bits/s, the link's settings when it opened.
    void set_protocol_field(int16_t field) { protocol_type = field; }
    void use_port(std::unique_ptr<SerialPort> port, int32_t speed);
    void use_link_settings(const LinkSettings &settings) { link_settings = settings; }
    // Told of a programming command's blocks; nullptr: nobody.
    void report_to(LinkReport *report) { link_report = report; }
    // The mask saved, set and restored around each command: the link's, or
    // this object's own when it was made without a link.
    InterruptController &interrupt_controller() { return *pic_; }
    void use_interrupt_controller(InterruptController &pic) { pic_ = &pic; }
    // The image table a programming command enters its image in: the link's,
    // or this object's own when it was made without a link.
    TABLE_STRUCTURE &images() { return *images_; }
    void use_image_table(TABLE_STRUCTURE &images) { images_ = &images; }

    // What the object speaks on, for the link, mptcmd's DATA line and the
    // trace; none of them is changed through these.
    int16_t protocol_field() const { return protocol_type; }
    int32_t speed() const { return line_speed; }  // bits/s the object set the line to
    SerialPort *port() const { return serial_port.get(); }
    const LinkSettings &settings() const { return link_settings; }
    // The radio's answer or the data read by the last command that succeeded.
    const unsigned char *response() const { return response_buffer; }
    // The last command as it was described: its type, memory field + 1
    // (0 when it named none), address and length.
    int16_t command() const { return command_type; }
    int16_t command_memory_index() const { return memory_field_index; }
    int32_t address() const { return command_address; }
    int16_t length() const { return command_length; }
    // A programming command's image (nullptr for other commands) and its name.
    const IMAGE_STRUCT *image() const { return image_entry; }
    const std::string &image_name() const { return requested_image; }

    // What a bootstrap download left for the next one on the same object:
    // here, nothing (protkt26.h).
    virtual bool download_paused() const { return false; }
    virtual std::vector<int> probe_answers() const { return {}; }

protected:
    void clear_packet_description();

    // The derived protocols carry out a command from these; from outside they
    // are read through the accessors above.
    // Packet description: cleared by every command before it is parsed.
    uint8_t saved_pic_mask = 0;
    int32_t remaining_blocks = 0;
    int32_t total_blocks = 0;
    int16_t command_type = 0;
    std::string requested_image;        // type 0C: the image name
    FILE *text_stream = nullptr;        // type 0C: the S-record file while it is converted
    IMAGE_STRUCT *image_entry = nullptr;// type 0C: the image-table entry of the command, or given_image
    IMAGE_STRUCT given_image;           // type 0C of given bytes: their addresses
    const uint8_t *given_bytes = nullptr;// type 0C of given bytes: the first, at given_image.start_address
    int16_t block_size = 0;
    int16_t sub_packets = 0;
    int32_t command_address = 0;
    int16_t memory_field_index = 0;     // memory field + 1: 1..13, never 5
    int16_t reserved_d = 0;
    int16_t reserved_v = 0;
    int16_t force_flag = 0;
    std::string raw_text;               // types 02, 03: the command from position 2
    std::vector<uint8_t> data_bytes;    // type 05: the data, from the whole digit pairs of its text
    int16_t command_length = 0;
    int32_t block_address = 0;

    // Kept between commands.
    unsigned char transmit_buffer[TRANSMIT_BUFFER_SIZE] = {};
    unsigned char response_buffer[RESPONSE_BUFFER_SIZE] = {};
    int16_t protocol_type = 0;
    int32_t line_speed = 0;
    LinkSettings link_settings = start_up_link_settings();  // the link's settings when it opened this object
    std::unique_ptr<SerialPort> serial_port;
    LinkReport *link_report = nullptr;  // told of a programming command's blocks; nullptr: nobody

private:
    InterruptController own_pic_;
    InterruptController *pic_ = &own_pic_;
    TABLE_STRUCTURE own_images_;
    TABLE_STRUCTURE *images_ = &own_images_;
    void report_blocks() const;
    int describe_memory(int16_t type, long memory_field, long address, long count);
    int check_write_length() const;
};

#endif
