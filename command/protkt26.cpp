// The bootstrap download. The controller in bootstrap mode takes the program one
// byte at a time and echoes each one, so the PC sends a byte only after the echo
// of the one before: the line is never more than one byte ahead of the radio.
//
// At 4114 bits/s (a slow start) the controller needs the leading 0xFF to lock
// onto the line speed: the PC lets the 0xFF leave the line, pauses, then sends
// the image's first two bytes together. A controller that locked answers the
// first with 0xA2; one that did not runs at 3600 bits/s, and the rest of the
// download follows it there. The loader's byte at speed_code_address carries the
// code of the link speed chosen by the operator; the started loader answers 'P'
// at that speed.
#include "command/protkt26.h"

#include <cstring>

#include "command/link_settings.h"
#include "command/line_speeds.h"
#include "platform/timed_reads.h"
#include "core/progress.h"
#include "core/result_codes.h"
#include "images/fileinfo.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

constexpr uint8_t BUSY_PERIOD = 100;          // the busy indicator turns every 100th byte
constexpr int TX_EMPTY_POLL_MS = 1;
constexpr int TX_EMPTY_LIMIT_MS = 1000;       // the 0xFF takes 2.4 ms at 4114 bits/s

}  // namespace

Protocol_KT26::~Protocol_KT26()
{
    serial_port.reset();  // closes the port; DTR keeps its level
}

bool Protocol_KT26::first_block() const
{
    return image_entry != nullptr && command_address == image_entry->start_address;
}

bool Protocol_KT26::slow_start() const { return line_speed == BOOTSTRAP_LINE_SPEED; }

int Protocol_KT26::set_line_back()
{
    return serial_port->set_line(line_speed, LINE_PARITY, LINE_DATA_BITS, LINE_STOP_BITS);
}

int32_t Protocol_KT26::echo_timeout(int sending) const
{
    return ECHO_TIMEOUT_POLLS + wire_time_ms(serial_port->line_speed(), sending);
}

int Protocol_KT26::check_echo(int i)
{
    const int c = ReadCharTimed(*serial_port, echo_timeout(1));
    if (c < 0) return RESULT_ECHO_MISSING;
    if (c != transmit_buffer[i]) return RESULT_ECHO_WRONG;
    return RESULT_OK;
}

int Protocol_KT26::check_lock_answer(bool second_sent)
{
    SerialPort &port = *serial_port;
    const int c = ReadCharTimed(port, echo_timeout(second_sent ? 2 : 1));
    if (c < 0) return RESULT_ECHO_MISSING;
    const int second = second_sent ? ReadCharTimed(port, ECHO_TIMEOUT_POLLS) : 0;
    if (probe_) {
        probe_answers_.push_back(c);
        if (second_sent && second >= 0) probe_answers_.push_back(second);
        // Neither locked nor echoing: no controller in bootstrap mode.
        if (c != KT26_LOCKED_ANSWER && c != transmit_buffer[1]) return RESULT_ECHO_WRONG;
    }
    if (c == KT26_LOCKED_ANSWER) {
        // Locked: the second answer is the echo of image byte 1, checked like
        // every other echo.
        if (second < 0) return RESULT_ECHO_MISSING;
        if (second_sent && second != transmit_buffer[2]) return RESULT_ECHO_WRONG;
        return RESULT_OK;
    }
    // Not locked: the controller listens at 3600 bits/s from here, and what
    // came second was no echo.
    if (port.set_line(FALLBACK_LINE_SPEED, LINE_PARITY, LINE_DATA_BITS, LINE_STOP_BITS) < 0)
        return RESULT_LINE_SETTING_FAILED;
    return RESULT_OK;
}

void Protocol_KT26::probe_next_download()
{
    probe_ = true;
    resume_at_ = 0;
    probe_answers_.clear();
}

bool Protocol_KT26::skipped(int i) const { return first_block() && i < resuming_at_; }

int Protocol_KT26::Set_Specific_Variables()
{
    // A paused download goes on with this command, or not at all.
    resuming_at_ = resume_at_;
    resume_at_ = 0;
    if (command_type != COMMAND_PROGRAM) return RESULT_NOT_SUPPORTED;
    if (image_entry == nullptr) return RESULT_IMAGE_NOT_PRESENT;

    block_size = KT26_BLOCK_SIZE;
    total_blocks = (image_entry->end_address - image_entry->start_address + KT26_BLOCK_SIZE) / KT26_BLOCK_SIZE;
    remaining_blocks = total_blocks;

    const int fd = image_in_memory() ? 0 : open_file_for_reading(image_entry->file_name.c_str());
    if (fd < 0) {
        image_entry->handle = 0;
        image_entry->file_name.clear();
        return RESULT_IMAGE_NOT_PRESENT;
    }
    image_entry->handle = fd;
    progress_busy_period(BUSY_PERIOD);
    return RESULT_OK;
}

int Protocol_KT26::Translate_Packet()
{
    const int32_t k = total_blocks - remaining_blocks;
    std::memset(transmit_buffer, 0, sizeof transmit_buffer);
    command_address = image_entry->start_address + KT26_BLOCK_SIZE * k;

    int lead = 0;
    if (first_block()) {
        transmit_buffer[0] = KT26_LEAD_BYTE;
        lead = 1;
    }
    const int32_t left = image_entry->end_address - command_address + 1;
    const long want = left < KT26_BLOCK_SIZE ? left : KT26_BLOCK_SIZE;
    const long got = read_image(command_address, transmit_buffer + lead, static_cast<size_t>(want));
    // A file shorter than its entry says, or one that cannot be read, would send
    // the radio a loader with a hole in it.
    if (got != want) return RESULT_IMAGE_FILE_DAMAGED;
    sub_packets = static_cast<int16_t>(got + lead);

    if (slow_start()) {
        const int32_t p = link_settings.speed_code_address;
        if (command_address <= p && p < command_address + got)
            transmit_buffer[p - command_address + lead] = link_settings.link_speed.loader_code;
    }
    return RESULT_OK;
}

int Protocol_KT26::Send_Packet(int i)
{
    progress_busy_tick();
    SerialPort &port = *serial_port;
    const bool pause_after_lead = first_block() && slow_start();
    int r = 0;
    if (skipped(i)) {
        // On the line already, sent by the probe.
    } else if (i == 0) {
        port.clear_rx_buffer();  // echoes or noise left over from before
        r = port.write_char(transmit_buffer[0]);
    } else if (i == 1 && pause_after_lead) {
        delay_ms(SLOW_START_PAUSE_MS);  // the controller is still locking onto the 0xFF
        // An image of one byte: it goes alone, there is no second to pair it with.
        if (sub_packets == 2) r = port.write_char(transmit_buffer[1]);
    } else if (i == 2 && pause_after_lead) {
        r = port.write_block(transmit_buffer + 1, 2);
    } else {
        r = port.write_char(transmit_buffer[i]);
    }
    if (r < 0 || port.status() < 0) {
        set_line_back();
        return RESULT_PORT_WRITE_FAILED;
    }
    return RESULT_OK;
}

int Protocol_KT26::Wait_for_Data(int i)
{
    SerialPort &port = *serial_port;
    const bool first = first_block();
    const bool slow = slow_start();
    int result = RESULT_OK;

    if (skipped(i)) {
        // Answered already, to the probe.
    } else if (i == 0) {
        if (first) {
            // The controller does not echo the 0xFF; one character that came
            // meanwhile is dropped.
            if (slow) wait_for_transmitter();
            port.read_char();
        } else {
            result = check_echo(0);
        }
    } else if (i == 1) {
        if (!(first && slow)) result = check_echo(1);
        else if (sub_packets == 2) result = check_lock_answer(false);
    } else if (i == 2) {
        result = first && slow ? check_lock_answer(true) : check_echo(2);
    } else {
        result = check_echo(i);
    }

    const bool last_byte = i == sub_packets - 1 && remaining_blocks == 1;
    if (result == RESULT_OK && last_byte && link_settings.switch_speed != 0) result = await_loader();

    if (result != RESULT_OK) {
        probe_ = false;
        set_line_back();
        return result;
    }
    // A probe that found a controller stops here, holding the line as it is:
    // the packet loop ends with this byte, and the next download goes on.
    if (probe_ && i == 2 && first && slow && !last_byte) {
        probe_ = false;
        resume_at_ = i + 1;
        sub_packets = static_cast<int16_t>(i + 1);
        remaining_blocks = 1;
    }
    return result;
}

int Protocol_KT26::Return_Response() { return RESULT_OK; }

void Protocol_KT26::wait_for_transmitter()
{
    // Bounded: a driver that never reports the line empty must not hang the PC.
    const int64_t give_up = monotonic_ms() + TX_EMPTY_LIMIT_MS;
    while (!serial_port->is_tx_empty() && monotonic_ms() < give_up) delay_ms(TX_EMPTY_POLL_MS);
}

int Protocol_KT26::await_loader()
{
    SerialPort &port = *serial_port;
    if (port.set_line(link_settings.link_speed.bits_per_second, LINE_PARITY, LINE_DATA_BITS, LINE_STOP_BITS) < 0)
        return RESULT_LINE_SETTING_FAILED;
    // The loader's one character at the link speed: its wire time at that
    // speed is added by the read.
    const int c = ReadCharTimed(port, link_settings.ack_timeout);
    if (set_line_back() < 0) return RESULT_LINE_SETTING_FAILED;
    if (c != LOADER_READY) return RESULT_NO_LOADER_ANSWER;
    return RESULT_OK;
}
