// The simulated radio: a peer on the master side of a pseudo-terminal that speaks
// the radio's side of the wire from the bytes alone. The PC opens slave_path().
//
// Bootstrap mode (sim_bootstrap.h): the leading 0xFF locks the controller onto
// the PC's line speed and is not echoed. Locked at 4114 bits/s, it answers the
// loader's first byte with 0xA2; every further byte is echoed. The download
// ends as download_end says: after loader_length bytes (the default), or when
// the line has been idle for SIM_DOWNLOAD_IDLE_MS after loader bytes came. Then
// the loader starts: it reads the speed code at loader address 222, answers 'P'
// at that speed SIM_LOADER_START_MS after the last byte and from then on speaks
// the service protocol (sim_service.h lists every request and its reply). What
// the controller took in is started whatever it is: a loader too short to hold
// the code, or with an unknown code, leaves the radio hung (Mode::Hung) until
// it is switched off. With a known length, a download that stopped short stays
// open: the next bytes, a new 0xFF included, are loader bytes.

// Memories (sim_memory.h): internal EEPROM (512 bytes), external EEPROM
// (0x0200-0x81FF), FLASH (20-bit addresses, erased to 0xFF, programming only
// clears bits) and RAM for the loader extension. A new radio has both EEPROMs
// 0x00 and FLASH erased. EEPROM and FLASH survive a power cut; RAM does not.
//
// Line speeds: at every byte, in both directions, the radio compares the PC's
// line speed (the master reads the slave's settings with TCGETS2) with the
// speed it listens or answers at, within 2 %. A byte at the wrong speed is
// received garbled, or reaches the PC garbled (sim_line.h), and the mismatch is
// recorded in speed_errors(). Note what follows from that: a PC that gives up
// waiting and switches its line before a late answer goes out sees garbage and
// causes a speed error, as it would with a real radio.
//
// Service frames are numbered from 0 in the order the radio begins to receive
// them, over the radio's whole life (power cuts included), and
// service_frames()[k] is frame k as far as it came: a frame cut by a power cut
// or dropped after a pause of SIM_FRAME_GAP_MS is kept as received. A frame with
// a wrong checksum gets no answer at all. Bytes between frames whose high
// nibble is not 0xF are skipped.
//
// Faults (SimFaults): bootstrap bytes are numbered from 0 = the first loader
// byte after the 0xFF.
//   no_lock                  the first byte is echoed (no 0xA2); from the third
//                            byte on the controller listens at 3600 bits/s
//   wrong_echo_at            that byte's answer has its lowest bit flipped
//   missing_echo_at          that byte gets no answer; the controller knows it
//                            lost a byte and waits for a new 0xFF once the line
//                            has been idle for SIM_LOADER_IDLE_MS
//   no_p                     the loader runs but never sends its 'P'
//   late_p_ms                the 'P' comes this much later than usual
//   power_cut_after_bytes    N bytes from the PC are taken in as usual; the
//                            power fails as byte N + 1 comes (once)
//   power_cut_at_frame       the power fails when half of that frame is in:
//                            nothing of it applied, no answer
//   refuse_write_at          a write covering this 20-bit address gets the 0x85
//   refuse_write_memory      report; with a memory code, only writes to it
//   drop_write_at            a write covering this 20-bit address is answered as
//   drop_write_memory        done but nothing of it is stored (a radio that
//                            acknowledges what it never wrote); with a memory
//                            code, only writes to it
//   no_ack_at_frame          the frame is ignored as if it were lost: not
//                            applied, no acknowledgement, no reply
//   bad_checksum_at_frame    the reply's checksum has its lowest bit flipped
//   truncated_reply_at_frame the acknowledgement and the first half of the reply
//   duplicate_reply_at_frame the acknowledgement and the reply go out twice, the
//                            second pair right after the first (a radio that
//                            answers one request again)
//   reply_delay_ms           the acknowledgement comes at once, every reply
//                            frame this much later (a radio busy erasing)
// After a power cut the radio ignores the PC until its line has been idle for
// SIM_POWER_ON_IDLE_MS, then it is back in bootstrap mode with RAM cleared.
// With power_cycle_after_idle_ms, a loader left idle that long (the PC closed
// the port or stopped) goes the same way: the technician's power cycle; so
// does a running loader that hears the PC start a bootstrap (0xFF at 4114
// bits/s between frames), which only follows a power cycle.
//
// Pacing (pace_at_line_rate): every byte takes its character time (10 bits) at
// the line speed in both directions: a byte from the PC counts as received one
// character time after the line was last free, and the radio's bytes go out no
// faster than the line rate, on absolute deadlines so that waiting errors do not
// add up. Without pacing the radio answers as fast as it can.
//
// Threads: start() runs the radio on its own thread, stop() ends it promptly
// (self-pipe). While it runs, use the accessors, peek, poke and power_cycle,
// which take the radio's lock; the public memory vectors, faults and settings
// belong to the caller only before start() and after stop().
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
constexpr int SIM_LOADER_IDLE_MS = 50;      // idle line after which a controller that missed a byte gives up
// Idle line that ends the download, when a pause ends it: about 20 ms, as the
// radios in the field were seen to behave. A PC held up longer than that
// between two bytes ends a real radio's download too, so the end-to-end tests,
// which run on busy machines, give the radio a longer pause ("idle:200") that
// their scheduling never reaches; the pause stays well inside the 500 polls of
// about 1 ms that the PC waits for the loader's 'P'.
constexpr int SIM_DOWNLOAD_IDLE_MS = 20;
constexpr int SIM_LONGEST_DOWNLOAD_IDLE_MS = 400;
constexpr int SIM_LOADER_START_MS = 20;     // from the download's end to the loader's 'P'
// The ROM's own count of loader bytes, when a known length ends the download:
// every loader the PC sends is the packed image's "VOSK_BTS" slot from address
// 0x000 to 0x3EE, whatever the file holds, so the count is fixed in the ROM.
constexpr long SIM_LOADER_LENGTH = 1007;
constexpr int SIM_POWER_ON_IDLE_MS = 100;  // idle line after a power cut before the radio is back
constexpr int SIM_FRAME_GAP_MS = 100;      // idle line that drops a half-received frame

// How the controller's ROM knows that the download has ended; the radio's
// documents leave it open, and the PC must work with both.
enum class SimDownloadEnd {
    known_length,  // after exactly loader_length bytes; the loader starts at once
    idle_pause,    // after download_idle_ms of quiet; whatever came is started
};
// The reading a new SimRadio takes: the environment's RADIOSIM_DOWNLOAD_END
// ("length", "idle" or "idle:MS" with the pause in ms, 1 to
// SIM_LONGEST_DOWNLOAD_IDLE_MS), so that whole test programs run against
// either; known_length when it is not set. false for a value that is none of
// these (reading and idle_ms untouched).
bool sim_download_end_from_text(const char *text, SimDownloadEnd &reading, int &idle_ms);
SimDownloadEnd sim_default_download_end();
int sim_default_download_idle_ms();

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
    long duplicate_reply_at_frame = -1; // this frame is answered twice
    int reply_delay_ms = 0;           // every reply comes this much later
    int refuse_write_memory = -1;     // with refuse_write_at: only writes to this memory code (-1: any)
    long drop_write_at = -1;          // a write covering this address is confirmed, not stored
    int drop_write_memory = -1;       // with drop_write_at: only writes to this memory code (-1: any)
};

// One byte on the wire, as the PC's end has it: what the PC sent, and what it
// received (a garbled byte as garbled).
struct SimTranscriptEntry {
    bool from_pc;        // true: the PC sent it; false: the radio sent it
    uint8_t byte;
    long pc_line_speed;  // the PC's line speed when the byte passed
};

class SimRadio {
public:
    // Hung: the controller runs a "loader" that is none (too short, or with no
    // speed code it knows): it hears and answers nothing until switched off.
    enum class Mode { Bootstrap, Loader, PoweredOff, Hung };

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
    // Non-zero: the radio starts with its loader already running at this speed
    // (bits/s), as after a download, for tests of the service protocol alone.
    long start_with_loader_at = 0;
    // Non-zero: a running loader that hears nothing from the PC for this long
    // (ms), or hears it start a bootstrap, is taken as switched off and on by
    // the technician: the radio is back in bootstrap mode, so that the next
    // attempt can bootstrap it again.
    // With a known length, a download begun and left idle this long goes the
    // same way, and so does a hung controller.
    int power_cycle_after_idle_ms = 0;
    SimDownloadEnd download_end = sim_default_download_end();
    int download_idle_ms = sim_default_download_idle_ms();  // with idle_pause
    long loader_length = SIM_LOADER_LENGTH;  // the ROM's count, with known_length

    void start();  // runs the radio on its own thread
    void stop();   // ends the thread; the state stays readable
    void run();    // runs on the calling thread until stop() or the master closes

    // Memories: set them up before start(), read them after stop(); while the
    // radio runs, use peek and poke.
    std::vector<uint8_t> internal_ee;  // 512
    std::vector<uint8_t> external_ee;  // index = address - 0x200
    std::vector<uint8_t> flash;        // erased 0xFF
    std::vector<uint8_t> ram;

    // A memory file holds internal EEPROM, external EEPROM and FLASH, in that order.
    bool load_memory_file(const std::string &path);
    bool save_memory_file(const std::string &path) const;

    // Safe while the thread runs. memory_code as on the wire: 0 EEPROM (0x0000-
    // 0x81FF), 4 FLASH, 8 RAM. peek gives an empty vector for a refused range;
    // poke stores bytes as they are (FLASH too, no bit rule) and says whether
    // the range was accepted.
    std::vector<uint8_t> peek(int memory_code, uint32_t address, size_t length) const;
    bool poke(int memory_code, uint32_t address, const std::vector<uint8_t> &bytes);

    // Power off and on again at once: RAM is lost, the controller is back in
    // bootstrap mode. Safe while the thread runs.
    void power_cycle();
    // The programming cable pulled: the radio is off (RAM lost), hears nothing
    // of the PC and sends nothing until connect(), which plugs it in switched on
    // in bootstrap mode. Safe while the thread runs.
    void disconnect();
    void connect();
    bool connected() const;

    // What happened, for the tests; each takes the radio's lock, so they are
    // safe while it runs.
    Mode mode() const { return mode_.load(); }
    std::vector<uint8_t> received_loader() const;   // the last download's loader as received
    long loader_speed() const;                       // bits/s of the running loader; 0 when none runs
    std::vector<std::string> speed_errors() const;   // wrong PC line speeds seen
    std::vector<SimTranscriptEntry> transcript() const;
    std::vector<std::vector<uint8_t>> service_frames() const;  // every frame begun, as far as it came
    long frames_handled() const;     // frames answered (good checksum, not lost by a fault)
    bool extension_running() const;  // the loader extension was started (F1 19 accepted)

private:
    struct Impl;
    Impl *impl_ = nullptr;
    std::string slave_path_;
    std::atomic<Mode> mode_{Mode::Bootstrap};
    std::thread thread_;
};

#endif
