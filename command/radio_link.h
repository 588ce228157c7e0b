// The link to one radio: the link settings, the protocol object speaking on
// the line now, and through it the serial port (a protocol object owns its
// port; replacing the object closes the port it had).
//
// Principles of operation
// - open_protocol() does what a type-01 command does: the old object goes
//   first, then a new one of the protocol at a line-speed index is made and
//   its port opened with the link's settings. Every other call is one command
//   of the current object's packet loop, described by typed arguments instead
//   of a text; process_command (command/proc_com.h) parses the command strings
//   in front of the same loop, so both put the same bytes on the wire and give
//   the same result codes.
// - A call without a protocol object gives RESULT_NO_PROTOCOL. A refused call
//   sends nothing. A call that fails part-way leaves the blocks sent before it
//   done in the radio.
// - read_memory() copies the data into the caller's buffer only when the
//   whole read succeeded. The protocol object's response_buffer is its own:
//   callers above the link never read it, except mptcmd's DATA line, which
//   shows it.
//
// Memory fields (as in the command strings): 00 the loader extension's RAM,
// 01 the bootstrap loader, 02 external EEPROM, 03 internal EEPROM, 05 FLASH.
#ifndef COMMAND_RADIO_LINK_H
#define COMMAND_RADIO_LINK_H

#include <cstdint>
#include <memory>

#include "command/link_settings.h"
#include "command/protocol.h"
#include "command/protocol_factory.h"

enum class Memory : uint8_t {
    extension_ram = 0x00,  // the loader extension's RAM
    loader = 0x01,         // the bootstrap loader
    external_ee = 0x02,
    internal_ee = 0x03,
    flash = 0x05,
};
// The memory field a command string gives the memory.
constexpr long memory_field(Memory memory) { return static_cast<long>(memory); }
// The memory of a command string's field; false for a field that names none
// of the five (the protocol may still take it).
bool memory_of_field(long field, Memory &memory);

// Whether a raw request waits for the radio's reply frame (type 03) or not (type 02).
enum class RawReply { none, frame };

class RadioLink {
public:
    // The link speaks the protocols it has makers for: bootstrap_makers(),
    // or service_link_makers() (radio/service_protocol.h) for a loader too.
    // report: told of each programming command's blocks (command/link_report.h).
    explicit RadioLink(const LinkSettings &settings = start_up_link_settings(),
                       const ProtocolMakers &makers = bootstrap_makers(), LinkReport *report = nullptr);
    ~RadioLink();
    RadioLink(const RadioLink &) = delete;
    RadioLink &operator=(const RadioLink &) = delete;

    // The settings the next open_protocol() takes (the port and its device,
    // the -B row, the bootstrap's codes); an object already open keeps those
    // it was opened with. The read-back scope is read at each write.
    LinkSettings settings;

    // A new object of the protocol (PROTOCOL_TYPE_KT26, PROTOCOL_TYPE_QDLP) at
    // a line-speed index on the settings' port. 0 or a result code; a port that
    // opened but reports an error stays with its object, and later calls fail
    // on it until the next open_protocol().
    int open_protocol(long protocol_field, long speed_index);
    // The bootstrap download of the loader image at 4114 bits/s; the loader
    // then runs at the settings' link speed. A download begun by
    // probe_bootstrap() goes on where the probe stopped.
    int bootstrap(const char *loader_image);
    // The opening of that download as a probe of the port (protkt26.h): 0 with
    // the download paused when a controller in bootstrap mode answered, the
    // download's result otherwise; protocol() holds what came.
    int probe_bootstrap(const char *loader_image);
    // The service protocol at the settings' link speed, to the started loader.
    int open_service();
    // The current object goes, and its port closes.
    void close_protocol();

    int raw_request(const char *text, RawReply reply);
    int read_memory(Memory memory, long address, unsigned count, unsigned char *into);
    int write_memory(Memory memory, long address, const unsigned char *data, unsigned count);
    // Programs the image of the image list or S-record file named.
    int program_memory(Memory memory, const char *image_name);
    // Programs count bytes held by the caller at addresses address on, as a
    // programming command of an image of those bytes.
    int program_memory(Memory memory, long address, const unsigned char *bytes, unsigned count);
    // Erases the whole FLASH (the service protocol's request F2 15 40).
    int erase_flash();

    // The current object, or nullptr. Tests and the command-string runner
    // look into it; use_protocol puts in one made elsewhere (a test's double).
    PROTOCOL_BASE *protocol() const { return protocol_.get(); }
    // Whether the current object speaks the protocol (PROTOCOL_TYPE_KT26,
    // PROTOCOL_TYPE_QDLP); false with none.
    bool speaks(long protocol_field) const;
    void use_protocol(std::unique_ptr<PROTOCOL_BASE> protocol);
    // Who is told of the blocks sent from now on, the current object included;
    // nullptr: nobody.
    void report_to(LinkReport *report);

    // The PC's interrupt controller, whose mask every command of the link's
    // objects saves, sets and restores, and the FIFO settings its last open
    // asked for: what a test checks.
    InterruptController &interrupt_controller() { return interrupt_controller_; }
    const UartFifoSettings &uart_fifo() const { return uart_fifo_; }
    // The image table of the link's programming commands, kept from one
    // protocol object to the next (a converted S-record file is reused) and
    // emptied, its temporary files erased, when the link goes. The check of
    // the packed image file and its read error are the table's too.
    TABLE_STRUCTURE &images() { return image_table_; }
    const TABLE_STRUCTURE &images() const { return image_table_; }

private:
    ProtocolMakers makers_;
    LinkReport *report_ = nullptr;
    InterruptController interrupt_controller_;
    UartFifoSettings uart_fifo_;
    TABLE_STRUCTURE image_table_;  // before protocol_: an object goes before the table it enters images in
    std::unique_ptr<PROTOCOL_BASE> protocol_;
};

#endif
