// What a radio link tells of the commands it runs, block by block, so that a
// screen or a progress line can show how far an image has gone without
// looking into the protocol object. The link calls it from inside its packet
// loop, before each block goes out and once the last has gone; an
// implementation returns at once and does not call the link.
#ifndef COMMAND_LINK_REPORT_H
#define COMMAND_LINK_REPORT_H

#include <cstdint>
#include <string>

struct BlocksSent {
    int16_t protocol_field = 0;      // PROTOCOL_TYPE_KT26 or PROTOCOL_TYPE_QDLP
    bool programming = false;        // a programming command (type 0C); the rest count 0 bytes of image
    const std::string *image = nullptr;  // the image's name as the command gave it
    int32_t done = 0;                // blocks the radio has taken
    int32_t total = 0;               // blocks of the image
    int32_t block_bytes = 0;         // bytes of a full block
    int32_t image_bytes = 0;         // bytes of the image
};

class LinkReport {
public:
    virtual ~LinkReport() = default;
    virtual void blocks_sent(const BlocksSent &sent) = 0;
};

#endif
