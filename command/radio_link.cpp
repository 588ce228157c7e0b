#include "command/radio_link.h"

#include <cstring>

#include "command/line_speeds.h"
#include "command/protkt26.h"
#include "command/protocol_factory.h"
#include "core/result_codes.h"
#include "platform/interrupt_controller.h"
#include "platform/serial_port.h"
#include "platform/timed_reads.h"

namespace {

// Without the two type digits, since describe_raw takes a command's text from its third character.
constexpr const char *ERASE_FLASH_REQUEST = "F21540";

}  // namespace

bool memory_of_field(long field, Memory &memory)
{
    for (const Memory m : {Memory::extension_ram, Memory::loader, Memory::external_ee, Memory::internal_ee, Memory::flash}) {
        if (memory_field(m) != field) continue;
        memory = m;
        return true;
    }
    return false;
}

RadioLink::RadioLink(const LinkSettings &start_settings, const ProtocolMakers &makers, LinkReport *report)
    : settings(start_settings), makers_(makers), report_(report)
{
}

RadioLink::~RadioLink() = default;

void RadioLink::close_protocol() { protocol_.reset(); }

bool RadioLink::speaks(long protocol_field) const
{
    return protocol_ && protocol_->protocol_field() == protocol_field;
}

void RadioLink::use_protocol(std::unique_ptr<PROTOCOL_BASE> protocol)
{
    protocol_ = std::move(protocol);
    if (!protocol_) return;
    protocol_->report_to(report_);
    protocol_->use_interrupt_controller(interrupt_controller_);
    protocol_->use_image_table(image_table_);
}

void RadioLink::report_to(LinkReport *report)
{
    report_ = report;
    if (protocol_) protocol_->report_to(report);
}

int RadioLink::open_protocol(long protocol_field, long speed_index)
{
    // The old object goes first, closing its port, so that a refused open
    // also leaves no protocol behind.
    protocol_.reset();

    const long speed = line_speed_of_index(speed_index);
    if (speed == 0) return RESULT_BAD_SPEED_INDEX;
    if (protocol_field != PROTOCOL_TYPE_KT26 && protocol_field != PROTOCOL_TYPE_QDLP) return RESULT_BAD_PROTOCOL;

    std::unique_ptr<PROTOCOL_BASE> protocol = make_protocol(makers_, protocol_field);
    if (!protocol) return RESULT_NO_PROTOCOL;
    protocol->set_protocol_field(static_cast<int16_t>(protocol_field));
    protocol->use_link_settings(settings);
    protocol->report_to(report_);
    protocol->use_interrupt_controller(interrupt_controller_);
    protocol->use_image_table(image_table_);

    // The bootstrap's echo pacing needs every byte to leave at once, and the
    // receive side to hand over each character as it comes.
    uart_fifo_.receive_trigger_level = 0;
    uart_fifo_.use_transmit_fifo = 0;
    protocol->use_port(open_serial_port(link_device_path(settings), speed, LINE_PARITY, LINE_DATA_BITS, LINE_STOP_BITS),
                       static_cast<int32_t>(speed));
    if (protocol->port() == nullptr) return RESULT_PORT_OPEN_FAILED;

    SerialPort &port = *protocol->port();
    port.set_dtr_dsr_handshake(0);
    port.set_rts_cts_handshake(0);
    port.set_rts(0);
    port.set_dtr(1);

    protocol_ = std::move(protocol);
    const int result = port.status() != 0 ? RESULT_PORT_OPEN_FAILED : RESULT_OK;
    interrupt_controller_.change_priority(settings.port_number == PORT_COM1 ? PIC_PRIORITY_COM1 : PIC_PRIORITY_COM2);
    return result;
}

int RadioLink::bootstrap(const char *loader_image)
{
    // A download that a probe began goes on at once on the probe's object:
    // the controller has counted the probe's bytes as the loader's first.
    if (!speaks(PROTOCOL_TYPE_KT26) || !protocol_->download_paused()) {
        const int result = open_protocol(PROTOCOL_TYPE_KT26, BOOTSTRAP_SPEED_INDEX);
        if (result != RESULT_OK) return result;
    }
    return program_memory(Memory::loader, loader_image);
}

int RadioLink::probe_bootstrap(const char *loader_image)
{
    const int result = open_protocol(PROTOCOL_TYPE_KT26, BOOTSTRAP_SPEED_INDEX);
    if (result != RESULT_OK) return result;
    auto &kt26 = static_cast<Protocol_KT26 &>(*protocol_);
    kt26.probe_next_download();
    return program_memory(Memory::loader, loader_image);
}

int RadioLink::open_service() { return open_protocol(PROTOCOL_TYPE_QDLP, link_speed_index(settings.link_speed)); }

int RadioLink::raw_request(const char *text, RawReply reply)
{
    if (!protocol_) return RESULT_NO_PROTOCOL;
    const int16_t type = reply == RawReply::frame ? COMMAND_RAW_REPLY : COMMAND_RAW;
    return protocol_->Run_Command([&] { return protocol_->describe_raw(type, text); });
}

int RadioLink::read_memory(Memory memory, long address, unsigned count, unsigned char *into)
{
    if (!protocol_) return RESULT_NO_PROTOCOL;
    PROTOCOL_BASE &p = *protocol_;
    const int result = p.Run_Command([&] { return p.describe_read(memory_field(memory), address, static_cast<long>(count)); });
    if (result == RESULT_OK) std::memcpy(into, p.response(), count);
    return result;
}

int RadioLink::write_memory(Memory memory, long address, const unsigned char *data, unsigned count)
{
    if (!protocol_) return RESULT_NO_PROTOCOL;
    PROTOCOL_BASE &p = *protocol_;
    return p.Run_Command([&] { return p.describe_write(memory_field(memory), address, data, static_cast<long>(count)); });
}

int RadioLink::program_memory(Memory memory, const char *image_name)
{
    if (!protocol_) return RESULT_NO_PROTOCOL;
    PROTOCOL_BASE &p = *protocol_;
    return p.Run_Command([&] { return p.describe_program(memory_field(memory), image_name); });
}

int RadioLink::program_memory(Memory memory, long address, const unsigned char *bytes, unsigned count)
{
    if (!protocol_) return RESULT_NO_PROTOCOL;
    PROTOCOL_BASE &p = *protocol_;
    return p.Run_Command(
        [&] { return p.describe_program_bytes(memory_field(memory), address, bytes, static_cast<long>(count)); });
}

int RadioLink::erase_flash() { return raw_request(ERASE_FLASH_REQUEST, RawReply::frame); }
