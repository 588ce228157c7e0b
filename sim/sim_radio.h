// The simulated radio: a peer on the master side of a pseudo-terminal that speaks
// the radio's side of the wire from the bytes alone.
//
// Bootstrap mode: the leading 0xFF locks the controller onto the line speed and
// is not echoed. Locked at 4114 bits/s, it answers the loader's first byte with
// 0xA2; every further byte is echoed. When the line has been idle for about
// 50 ms after bytes came, the loader starts: it reads the speed code at loader
// address 222, answers 'P' at that speed and from then on speaks the service
// protocol (reads, writes, the raw requests F1 19 and F2 15 40).
//
// Memories: internal EEPROM (512 bytes), external EEPROM (0x0200-0x81FF), FLASH
// (20-bit addresses, erased to 0xFF, programming only clears bits) and RAM for
// the loader extension. EEPROM and FLASH survive a power cut; RAM does not.
//
// The radio checks, at every byte, that the PC's line runs at the speed the
// moment requires (the master reads the slave's speed with TCGETS2); a byte at
// the wrong speed is received as garbage and the mismatch is recorded.
#ifndef SIM_SIM_RADIO_H
#define SIM_SIM_RADIO_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

constexpr int SIM_INTERNAL_EE_SIZE = 512;
constexpr uint32_t SIM_EXTERNAL_EE_BASE = 0x0200;
constexpr uint32_t SIM_EXTERNAL_EE_SIZE = 0x8000;   // 0x0200..0x81FF
constexpr uint32_t SIM_FLASH_SIZE = 0x100000;       // 20-bit addresses
constexpr uint32_t SIM_RAM_SIZE = 0x10000;
constexpr int SIM_LOADER_SPEED_CODE_ADDRESS = 222;
constexpr int SIM_LOADER_IDLE_MS = 50;

// Faults to inject; -1 (or false, or 0) means none.
struct SimFaults {
    bool no_lock = false;             // bootstrap: no 0xA2; expects the rest at 3600 bits/s
    long wrong_echo_at = -1;          // bootstrap: image byte whose echo is altered
    long missing_echo_at = -1;        // bootstrap: image byte that is not echoed
    bool no_p = false;                // loader does not answer 'P'
    int late_p_ms = 0;                // extra delay before 'P'
    long power_cut_after_bytes = -1;  // counted over everything received from the PC
    long power_cut_at_frame = -1;     // service frame number (from 0) cut half-way
    long refuse_write_at = -1;        // a write covering this address is refused (0x85)
    long bad_checksum_at_frame = -1;  // reply to this frame carries a wrong checksum
    long no_ack_at_frame = -1;        // this frame gets no acknowledgement and no reply
    long truncated_reply_at_frame = -1; // reply to this frame stops half-way
    int reply_delay_ms = 0;           // every reply comes this much later
};

struct SimTranscriptEntry {
    bool from_pc;        // true: the PC sent it; false: the radio sent it
    uint8_t byte;
    long pc_line_speed;  // the PC's line speed when the byte passed
};

class SimRadio {
public:
    enum class Mode { Bootstrap, Loader, PoweredOff };

    SimRadio();
    ~SimRadio();  // stops the radio and closes the pseudo-terminal
    SimRadio(const SimRadio &) = delete;
    SimRadio &operator=(const SimRadio &) = delete;

    // Creates the pseudo-terminal; 0, or -1 with errno set.
    int open();
    const std::string &slave_path() const { return slave_path_; }

    // Settings to make before start().
    SimFaults faults;
    bool pace_at_line_rate = false;  // bytes take their wire time in both directions

    void start();  // runs the radio on its own thread
    void stop();   // ends the thread; the state stays readable
    void run();    // runs on the calling thread until stop() or the master closes

    // Memories, readable after stop() (or from the radio's own thread).
    std::vector<uint8_t> internal_ee;  // 512
    std::vector<uint8_t> external_ee;  // index = address - 0x200
    std::vector<uint8_t> flash;        // erased 0xFF
    std::vector<uint8_t> ram;

    // A memory file holds internal EEPROM, external EEPROM and FLASH, in that order.
    bool load_memory_file(const std::string &path);
    bool save_memory_file(const std::string &path) const;

    // What happened, for the tests (lock the mutex while the thread runs).
    Mode mode() const { return mode_.load(); }
    std::vector<uint8_t> received_loader() const;   // the loader image as received
    long loader_speed() const;                       // bits/s from the speed code; 0 before
    std::vector<std::string> speed_errors() const;   // wrong PC line speeds seen
    std::vector<SimTranscriptEntry> transcript() const;
    std::vector<std::vector<uint8_t>> service_frames() const;  // every request frame
    long frames_handled() const;

private:
    struct Impl;
    Impl *impl_ = nullptr;
    std::string slave_path_;
    std::atomic<Mode> mode_{Mode::Bootstrap};
    std::thread thread_;
};

#endif
