// Protocol_KT26: the bootstrap download. A controller held in its serial
// bootstrap mode takes a program byte by byte and echoes each byte; the first byte
// sent is 0xFF, on which it locks onto the line speed. After the last echo the
// started loader answers 'P' at the link speed the operator chose.
//
// A failure leaves the line at line_speed again. The image file is opened by
// Set_Specific_Variables and closed by the base-class clean-up.
//
// A probe is the opening of a real download: after probe_next_download(), the
// next download stops after the controller's answer to the image's first two
// bytes when that answer is one a controller in bootstrap mode gives (0xA2, or
// the echo of a controller that could not lock); download_paused() then says
// so, the port stays as it is (at 3600 bits/s after the fall-back), and the next
// download of the same image on this object goes on at the byte after them,
// without a new 0xFF. The controller counts those bytes as the loader's first:
// starting again would shift the loader, or start a one-byte loader. Any other
// answer, or none, ends the probe's download with its usual result, and
// probe_answers() holds what came.
#ifndef COMMAND_PROTKT26_H
#define COMMAND_PROTKT26_H

#include <vector>

#include "command/protocol.h"

constexpr int KT26_BLOCK_SIZE = 1024;
constexpr unsigned char KT26_LEAD_BYTE = 0xFF;
constexpr unsigned char KT26_LOCKED_ANSWER = 0xA2;  // the controller locked at 4114 bits/s
constexpr unsigned char LOADER_READY = 'P';
// Polls of about 1 ms (elapsed time) for an echo, beyond the wire time of the
// bytes still going out and of the echo itself.
constexpr int32_t ECHO_TIMEOUT_POLLS = 100;
constexpr int SLOW_START_PAUSE_MS = 4;

class Protocol_KT26 : public PROTOCOL_BASE {
public:
    Protocol_KT26() = default;
    ~Protocol_KT26() override;  // closes the port; DTR is left as it is

    int Set_Specific_Variables() override;
    int Translate_Packet() override;
    int Send_Packet(int i) override;
    int Wait_for_Data(int i) override;
    int Return_Response() override;

    void probe_next_download();
    bool download_paused() const override { return resume_at_ > 0; }
    // The characters the controller answered the probe's bytes with, in order.
    std::vector<int> probe_answers() const override { return probe_answers_; }

private:
    bool first_block() const;  // the block holds the image's first byte
    bool slow_start() const;   // the object runs at exactly 4114 bits/s
    int set_line_back();       // line_speed again; returns set_line's result
    int check_echo(int i);     // 0, '$' (36) or '#' (35)
    // The time-out for an answer while `sending` characters are still on their way out.
    int32_t echo_timeout(int sending) const;
    // The answers to the image's first byte (and second, when it was sent) at
    // a slow start: 0, '$', '#', or '+' when the fall-back to 3600 fails.
    int check_lock_answer(bool second_sent);
    void wait_for_transmitter();
    int await_loader();        // the speed switch and the loader's 'P'
    bool skipped(int i) const; // byte i of the first block went out with the probe

    bool probe_ = false;       // this download stops after the controller's first answer
    int resume_at_ = 0;        // a paused download goes on at this byte of its first block
    int resuming_at_ = 0;      // the same, for the command under way
    std::vector<int> probe_answers_;
};

#endif
