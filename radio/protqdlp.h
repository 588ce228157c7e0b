// Protocol_QDLP: the radio service protocol spoken to the radio's loader.
//
// The PC sends one request frame per block; the radio answers with the
// acknowledgement byte 0x50 and, for every request but a type-02 raw request,
// one reply frame. Frames: byte 0 = 0xF0 | n; a short frame (n < 15) has n bytes
// after byte 0 and a checksum; a long frame (byte 0 = 0xFF) has an operation
// byte, a 16-bit length L and L more bytes, the checksum last. The checksum makes
// the 8-bit sum of the whole frame 0xFF. Addresses are three bytes: the memory
// code in the top nibble, then 20 address bits.
//
// Principles of operation
// - Raw requests (types 02, 03) are one frame made from the command's own hex
//   text, which must give its own length. Reads (04) go out as frames asking at
//   most 255 bytes; each reply is received at its block's offset in
//   response_buffer and its data moved down there, so that the buffer ends up
//   holding the bytes asked for from offset 0. Writes (05) and image downloads
//   (0C) carry at most 512 data bytes a frame.
// - A frame is written whole and the transmitter drained before the answer is
//   awaited. What was received before the frame goes out is discarded first
//   (the wire trace shows it): only a byte that comes after the request can
//   be its acknowledgement.
// - Replies are taken by their first byte: 0xF1 (refused, ends the command),
//   0xF3 (5 bytes), 0xF4 (6 bytes), 0xFF (long frame). Anything else is taken
//   for a corrupted frame (32) without reading or testing further bytes. A long
//   reply that would not fit in response_buffer is refused (34) and not stored.
// - Image downloads read the image file block by block; a file that ends early
//   gives shorter frames, a read error ends the download (40). A transmitter
//   that does not empty in time counts as a port failure (28).
//
// What a failure leaves: no retries; the blocks that went out before stay
// written in the radio; response_buffer holds what was received last, or after
// 31 the radio's error report in its first three bytes (failed flag, two detail
// bytes). The image file of a download is closed by the base class clean-up.
#ifndef RADIO_PROTQDLP_H
#define RADIO_PROTQDLP_H

#include <cstdint>

#include "command/protocol.h"

constexpr int QDLP_MEMORY_CODES = 8;
constexpr int QDLP_MAX_READ_BLOCK = 255;    // data bytes asked per read frame
constexpr int QDLP_MAX_WRITE_BLOCK = 512;   // data bytes per write or image frame
constexpr unsigned char QDLP_ACKNOWLEDGE = 0x50;
constexpr unsigned char QDLP_OP_READ = 0x11;
constexpr unsigned char QDLP_OP_WRITE = 0x17;
constexpr unsigned char QDLP_WRITE_FAILED = 0x85;
// Time-outs in polls of about 1 ms, measured as elapsed milliseconds; each
// read adds the wire time of the bytes it waits for (platform/timed_reads.h).
constexpr int32_t QDLP_ACK_TIMEOUT = 500;
constexpr int32_t QDLP_REPLY_TIMEOUT = 100000;  // the first three reply bytes: the radio may be erasing
constexpr int32_t QDLP_SHORT_REST_TIMEOUT = 10; // rest of a 0xF3 reply
constexpr int32_t QDLP_REST_TIMEOUT = 500;      // rest of the other replies
constexpr long QDLP_TX_DRAIN_MARGIN = 500;      // ms a frame may take to leave beyond twice its wire time

class Protocol_QDLP : public PROTOCOL_BASE {
public:
    Protocol_QDLP();  // fills memory_codes
    ~Protocol_QDLP() override;  // DTR off, then the port is closed

    int Set_Specific_Variables() override;
    int Translate_Packet() override;
    int Send_Packet(int i) override;
    int Wait_for_Data(int i) override;
    int Return_Response() override;

    uint8_t memory_codes[QDLP_MEMORY_CODES] = {};

private:
    // Opens the image of a programming command and proves the file holds it.
    int open_image_file();
    // One frame per command type, built in transmit_buffer.
    int translate_read(uint8_t memory_code);
    int translate_write(uint8_t memory_code);
    int translate_image_block(uint8_t memory_code);
    // Reads the rest of a reply whose first QDLP_REPLY_HEAD bytes are in reply;
    // sets length to the whole frame's. 0 or a result code.
    int receive_reply_rest(SerialPort &port, uint8_t *reply, size_t room, size_t &length);
};

#endif
