// The radio on the wire: what it does with each byte from the PC, when it
// answers, and the faults it was asked to show.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "sim/sim_radio_impl.h"

namespace {

constexpr int64_t NS_PER_MS = 1000000;
constexpr size_t READ_CHUNK = 4096;
constexpr uint8_t BAD_CHECKSUM_MASK = 0x01;

}  // namespace

void SimRadio::Impl::speed_error(const char *format, ...)
{
    char text[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    speed_errors.emplace_back(text);
}

void SimRadio::Impl::read_master(int64_t now, bool back_to_back)
{
    uint8_t buffer[READ_CHUNK];
    const size_t want = radio.pace_at_line_rate ? 1 : sizeof buffer;
    ssize_t got;
    do {
        got = ::read(pty.master(), buffer, want);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return;
    const long speed = sim_pc_line_speed(pty.master());
    if (radio.pace_at_line_rate) {
        // A byte already waiting when the one before it was in followed it on
        // the wire without a gap; one that came to an idle line began when the
        // PC sent it, this thread's usual delay before it saw it.
        const int64_t sent = now - wake_delay.estimate(sim_character_time_ns(speed));
        const int64_t start = back_to_back ? rx_free_ns : std::max(sent, rx_free_ns);
        rx_free_ns = start + sim_character_time_ns(speed);
        rx_busy_until_ns = rx_free_ns;
        take_byte(buffer[0], speed, rx_free_ns);
        return;
    }
    for (ssize_t i = 0; i < got; ++i) take_byte(buffer[i], speed, now);
}

void SimRadio::Impl::take_byte(uint8_t byte, long pc_speed, int64_t now)
{
    transcript.push_back({true, byte, pc_speed});
    ++bytes_from_pc;
    last_rx_ns = now;
    if (mode() == Mode::PoweredOff) return;
    const SimFaults &faults = radio.faults;
    // The power goes once, as the byte after the first power_cut_after_bytes arrives.
    if (faults.power_cut_after_bytes >= 0 && bytes_from_pc == faults.power_cut_after_bytes + 1) {
        power_off(now);
        return;
    }
    if (mode() == Mode::Hung) return;  // deaf until switched off
    // With the technician's power cycles on, a PC that starts a bootstrap (its
    // 0xFF at 4114 bits/s) while the loader still runs has been preceded by one:
    // the radio was switched off and on before the new attempt.
    if (mode() == Mode::Loader && radio.power_cycle_after_idle_ms > 0 && byte == SIM_BOOTSTRAP_SYNC &&
        sim_speeds_match(pc_speed, SIM_SLOW_START_SPEED) && !assembler.in_frame()) {
        power_off(now);
        set_mode(Mode::Bootstrap);
    }
    if (mode() == Mode::Bootstrap)
        take_bootstrap_byte(byte, pc_speed, now);
    else
        take_service_byte(byte, pc_speed, now);
}

void SimRadio::Impl::take_bootstrap_byte(uint8_t byte, long pc_speed, int64_t now)
{
    const long index = bootstrap.locked ? static_cast<long>(bootstrap.image.size()) : -1;
    bootstrap.known_length = radio.download_end == SimDownloadEnd::known_length ? radio.loader_length : 0;
    const SimBootstrapStep step = sim_bootstrap_take(bootstrap, byte, pc_speed, radio.faults);
    if (step.garbled)
        speed_error("bootstrap byte %ld (0x%02X) came at %ld bits/s; the controller listened at %ld bits/s",
                    index, byte, pc_speed, step.expected_speed);
    if (step.answer)
        send(step.byte, now, step.expected_speed != 0 ? step.expected_speed : pc_speed, step.expected_speed != 0);
    if (step.complete) start_loader(now);
}

void SimRadio::Impl::take_service_byte(uint8_t byte, long pc_speed, int64_t now)
{
    uint8_t received = byte;
    if (!sim_speeds_match(pc_speed, loader_speed)) {
        speed_error("service byte 0x%02X came at %ld bits/s; the loader listened at %ld bits/s",
                    byte, pc_speed, loader_speed);
        received ^= SIM_GARBLE_RECEIVED;
    }
    const bool was_in_frame = assembler.in_frame();
    const bool complete = assembler.take(received);
    if (!complete && !assembler.in_frame()) return;  // noise between frames
    if (!was_in_frame) current_frame = frames_begun++;

    if (current_frame == radio.faults.power_cut_at_frame) {
        const size_t length = assembler.expected_length();
        if (length != 0 && assembler.frame().size() * 2 >= length) {
            power_off(now);
            return;
        }
    }
    if (!complete) return;
    frames.push_back(assembler.frame());
    handle_frame(current_frame, assembler.frame(), now);
}

void SimRadio::Impl::handle_frame(long number, const std::vector<uint8_t> &frame, int64_t now)
{
    const SimFaults &faults = radio.faults;
    // A frame spoilt on the line, or one the radio is told to miss, gets no
    // answer at all: the PC's wait for the acknowledgement runs out.
    if (!sim_checksum_ok(frame) || number == faults.no_ack_at_frame) return;
    std::vector<uint8_t> reply = sim_service_reply(frame, memory(), service, faults);
    ++frames_handled;
    if (number == faults.bad_checksum_at_frame) reply.back() ^= BAD_CHECKSUM_MASK;
    if (number == faults.truncated_reply_at_frame) reply.resize(reply.size() / 2);

    // The acknowledgement goes at once; the reply when the work is done.
    const int answers = number == faults.duplicate_reply_at_frame ? 2 : 1;
    for (int i = 0; i < answers; ++i) {
        send(SIM_ACKNOWLEDGE, now, loader_speed, true);
        const int64_t ready = now + static_cast<int64_t>(faults.reply_delay_ms) * NS_PER_MS;
        for (uint8_t b : reply) send(b, ready, loader_speed, true);
    }
}

void SimRadio::Impl::start_loader(int64_t now)
{
    bootstrap.locked = false;
    // A controller that knows it lost a byte drops the download and waits
    // for a new 0xFF.
    if (bootstrap.byte_lost) return;
    const long speed = sim_loader_speed(bootstrap);
    if (speed == 0) {
        // The ROM jumps into whatever it took in: a "loader" that cannot run.
        set_mode(Mode::Hung);
        return;
    }
    loader_speed = speed;
    assembler.reset();
    service = SimServiceState{};
    set_mode(Mode::Loader);
    // The loader sets up its line before it answers; after an idle pause that
    // time has passed already.
    const int start_ms = radio.download_end == SimDownloadEnd::known_length ? SIM_LOADER_START_MS : 0;
    if (!radio.faults.no_p)
        send(SIM_LOADER_READY, now + static_cast<int64_t>(start_ms + radio.faults.late_p_ms) * NS_PER_MS, speed,
             true);
}

void SimRadio::Impl::power_off(int64_t now)
{
    if (assembler.in_frame()) frames.push_back(assembler.frame());
    assembler.reset();
    current_frame = -1;
    bootstrap.locked = false;
    service = SimServiceState{};
    loader_speed = 0;
    outgoing.clear();
    unwritten.clear();
    sim_memory_lose_ram(memory());
    powered_off_ns = now;
    set_mode(Mode::PoweredOff);
}

int64_t SimRadio::Impl::run_timers(int64_t now)
{
    switch (mode()) {
    case Mode::Bootstrap:
        if (bootstrap.locked && (!bootstrap.image.empty() || bootstrap.byte_lost)) {
            const bool idle_ends = radio.download_end == SimDownloadEnd::idle_pause;
            if (idle_ends || bootstrap.byte_lost) {
                const int idle_ms = bootstrap.byte_lost ? SIM_LOADER_IDLE_MS : radio.download_idle_ms;
                const int64_t deadline = last_rx_ns + idle_ms * NS_PER_MS;
                if (now < deadline) return deadline;
                start_loader(now);
                return now;  // the loader's own timers start now
            }
            // A download that stopped short waits for the rest, until the
            // technician switches the radio off and on.
            if (radio.power_cycle_after_idle_ms > 0) {
                const int64_t deadline = last_rx_ns + radio.power_cycle_after_idle_ms * NS_PER_MS;
                if (now < deadline) return deadline;
                power_off(now);
                set_mode(Mode::Bootstrap);
            }
        }
        break;
    case Mode::Hung:
        if (radio.power_cycle_after_idle_ms > 0) {
            const int64_t deadline = last_rx_ns + radio.power_cycle_after_idle_ms * NS_PER_MS;
            if (now < deadline) return deadline;
            power_off(now);
            set_mode(Mode::Bootstrap);
        }
        break;
    case Mode::PoweredOff: {
        if (unplugged) break;
        const int64_t deadline = std::max(last_rx_ns, powered_off_ns) + SIM_POWER_ON_IDLE_MS * NS_PER_MS;
        if (now < deadline) return deadline;
        set_mode(Mode::Bootstrap);
        break;
    }
    case Mode::Loader: {
        if (assembler.in_frame()) {
            const int64_t deadline = last_rx_ns + SIM_FRAME_GAP_MS * NS_PER_MS;
            if (now < deadline) return deadline;
            frames.push_back(assembler.frame());
            assembler.reset();
        }
        if (radio.power_cycle_after_idle_ms > 0) {
            const int64_t idle = radio.power_cycle_after_idle_ms * NS_PER_MS;
            // While answers go out the line is not idle; look again later.
            if (!outgoing.empty()) return now + idle;
            const int64_t deadline = std::max(last_rx_ns, tx_free_ns) + idle;
            if (now < deadline) return deadline;
            power_off(now);
            set_mode(Mode::Bootstrap);
        }
        break;
    }
    }
    return SIM_NEVER;
}

void SimRadio::Impl::send(uint8_t byte, int64_t ready_ns, long speed, bool check)
{
    outgoing.push_back({byte, ready_ns, speed, check});
}

int64_t SimRadio::Impl::send_due(int64_t now)
{
    if (!unwritten.empty()) return SIM_NEVER;  // the pty first has to take what it refused
    std::vector<uint8_t> out;
    long pc_speed = -1;
    int64_t next = SIM_NEVER;
    while (!outgoing.empty()) {
        const Outgoing &o = outgoing.front();
        int64_t at = o.ready_ns;
        int64_t wake = at;
        if (radio.pace_at_line_rate) {
            at = std::max(o.ready_ns, tx_free_ns) + sim_character_time_ns(o.speed);
            // Woken this thread's usual delay early, the byte is on the line when due.
            wake = at - wake_delay.estimate(sim_character_time_ns(o.speed));
        }
        if (wake > now) {
            next = wake;
            break;
        }
        if (pc_speed < 0) pc_speed = sim_pc_line_speed(pty.master());
        uint8_t byte = o.byte;
        if (o.check && !sim_speeds_match(pc_speed, o.speed)) {
            speed_error("radio sent 0x%02X at %ld bits/s; the PC's line was at %ld bits/s", byte, o.speed, pc_speed);
            byte ^= SIM_GARBLE_SENT;
        }
        transcript.push_back({false, byte, pc_speed});
        out.push_back(byte);
        tx_free_ns = at;
        outgoing.pop_front();
    }
    write_out(out);
    return next;
}

void SimRadio::Impl::write_out(const std::vector<uint8_t> &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(pty.master(), bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // the PC does not read: keep the rest until the pty takes it
        }
    }
    unwritten.insert(unwritten.end(), bytes.begin() + static_cast<long>(done), bytes.end());
}

void SimRadio::Impl::flush_unwritten()
{
    if (unwritten.empty()) return;
    std::vector<uint8_t> rest;
    rest.swap(unwritten);
    write_out(rest);
}
