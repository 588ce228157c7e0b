// Serial port layer: the PC's UART as the link protocols see it.
//
// Principles of operation
// - A port object stands for one open serial line. It keeps two results that the
//   protocols read after every operation: status() (0 good, negative the last
//   error) and count() (characters moved by the last block operation).
// - Received characters collect in a 1024-byte receive ring. The real port fills
//   it from its descriptor whenever it is polled (received_count, read_char,
//   read_block, wait_for_data). A full ring takes nothing more from the
//   descriptor: further characters wait in the kernel's queue (which drops them
//   only when it overflows in turn) and come once the ring has room. A peer on a
//   pseudo-terminal writes a whole reply at once, so dropping there would cut
//   replies short that a real line delivers in time.
// - Nothing is buffered on the way out: write_char and write_block hand the bytes
//   to the driver at once, waiting on poll(2) while it is full; is_tx_empty()
//   tells when they have all left the PC. set_line first lets what was written go
//   out at the old speed.
// - wait_for_data(ms) is the poll unit of the timed reads: it returns as soon as a
//   character is waiting, or after about ms milliseconds, and never spins (a
//   line whose other end hung up is slept on, not polled).
// - Line settings are read back after every change: a speed more than 2 % off
//   (noted with the speed the driver gives), or a raw-mode or flow-control flag
//   that did not stick, gives SERIAL_BAD_SETTING. The line is opened with HUPCL
//   off, so closing the port leaves DTR and RTS as the protocol last set them.
// - Failures never throw. A failed operation returns a negative value and leaves
//   it in status(), where it stays (a success does not clear it); the port stays
//   usable for close and for the next set_line. A port that did not open fails
//   every operation with SERIAL_OPEN_FAILED, reads nothing and waits its time.
#ifndef PLATFORM_SERIAL_PORT_H
#define PLATFORM_SERIAL_PORT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/clock.h"

constexpr int SERIAL_RING_SIZE = 1024;       // receive ring, in characters
constexpr int SERIAL_NOTHING_RECEIVED = -8;  // read_char with an empty ring
constexpr int SERIAL_OPEN_FAILED = -2;       // status of a port whose device did not open
constexpr int SERIAL_IO_ERROR = -3;          // status after a failed read, write or ioctl
constexpr int SERIAL_BAD_SETTING = -4;       // status after a line setting that did not stick

class SerialPort {
public:
    virtual ~SerialPort() = default;

    int status() const { return status_; }
    void set_status(int status) { status_ = status; }
    int count() const { return count_; }
    void set_count(int count) { count_ = count; }

    // Line settings: speed in bits per second, parity 'N', 'E' or 'O', 7 or 8 data
    // bits, 1 or 2 stop bits. The line runs at 115200 / trunc(115200 / speed), as
    // the PC's UART divisor gives it. Returns 0 or a negative status.
    virtual int set_line(long speed, char parity, int data_bits, int stop_bits) = 0;
    // The speed the line runs at now (after the divisor), in bits per second.
    virtual long line_speed() const = 0;

    virtual int set_dtr(int on) = 0;
    virtual int set_rts(int on) = 0;
    virtual int set_rts_cts_handshake(int on) = 0;
    virtual int set_dtr_dsr_handshake(int on) = 0;

    // One character; waits until the line can take it. Returns 0 or a negative status.
    virtual int write_char(int c) = 0;
    // count() = characters written. Returns 0 or a negative status.
    virtual int write_block(const unsigned char *buffer, int n) = 0;

    // The next received character 0..255, or SERIAL_NOTHING_RECEIVED.
    virtual int read_char() = 0;
    // Moves up to n waiting characters; count() = number moved; returns that number
    // or a negative status.
    virtual int read_block(unsigned char *buffer, int n) = 0;
    // Characters waiting in the receive ring.
    virtual long received_count() = 0;
    // 1 when everything written has left the PC (or the driver cannot tell), else 0.
    virtual int is_tx_empty() = 0;
    // Discards every received character, in the driver and in the ring.
    virtual void clear_rx_buffer() = 0;

    // Waits until a character is waiting or about ms milliseconds have passed.
    virtual void wait_for_data(int ms) = 0;
    // The clock that waits on this port are measured by, in milliseconds: the
    // monotonic clock. (A port double whose waits take no real time keeps its
    // own, which its waits advance.)
    virtual int64_t clock_ms() const { return monotonic_ms(); }
    // Called on every poll of a timed read: 0 to go on, negative to end the wait.
    virtual int idle_hook() { return 0; }
    // true once the line has hung up or failed (the other side closed, a USB
    // adapter pulled): nothing more can come, so no wait needs to go on.
    virtual bool line_down() const { return false; }

protected:
    int status_ = 0;
    int count_ = 0;
};

// Called about every PORT_WAIT_HEARTBEAT_MS while a serial device's port waits
// (for an answer, or for a long frame to go out), so that a screen can show the
// time passing even when nothing else happens; nullptr for none.
constexpr int PORT_WAIT_HEARTBEAT_MS = 250;
void set_port_wait_heartbeat(void (*beat)());

// The device path of a port number: 0 is COM1 (MPTUPG_COM1, default /dev/ttyS0),
// 1 is COM2 (MPTUPG_COM2, default /dev/ttyS1). A device named on the command
// line (--port) is the link settings' (command/link_settings.h), not this.
std::string serial_device_path(int port_number);

// The last failure of a port, for the technician: the device and the system's
// reason (errno; 0 when the system gave none, as for a setting that did not
// stick). Set by a failed open, write, read or line setting; cleared by a good
// open and by clear_serial_failure.
struct SerialFailure {
    std::string device;  // empty: no failure since the last good open
    int error = 0;       // errno
    int status = 0;      // SERIAL_OPEN_FAILED, SERIAL_IO_ERROR or SERIAL_BAD_SETTING
    long holder_pid = 0; // EBUSY: the program that has the port, when the system tells; else 0
    // A speed the driver could not make within 2 %, in bits/s: the one asked
    // for and the one the driver reported back; both 0 for any other failure.
    long speed_asked = 0;
    long speed_given = 0;
};
const SerialFailure &last_serial_failure();
void clear_serial_failure();

// Opens a tty (UART, USB adapter, pseudo-terminal) raw, without flow control, at
// the speed and format given, asking the driver for low latency
// (platform/serial_low_latency.h). Always returns an object: its status() is 0 when
// the port opened and its settings read back as set, negative otherwise. A file
// that is not a terminal is refused as ENOTTY. While a wire trace runs
// (platform/serial_trace.h) the port reports every byte to it.
//
// One program per port: the port is taken with flock(LOCK_EX|LOCK_NB), which
// holds against root too, and TIOCEXCL, which refuses any later open but
// root's, before any line setting is read or changed. A port another program
// has (its flock, or its TIOCEXCL refusing the open) is refused at once as
// EBUSY, with the holder's pid in the failure when the kernel tells it, and
// the holder's line is left exactly as it was. Both go with the close, so the
// next protocol object of this program opens the same port again.
std::unique_ptr<SerialPort> open_serial_port(const std::string &device, long speed,
                                             char parity, int data_bits, int stop_bits);

// The 16550 FIFO settings a radio link asks for when it opens a port.
// Termios drivers manage the FIFOs themselves; the link keeps the values so
// that the request can be checked.
struct UartFifoSettings {
    int receive_trigger_level = -1;  // -1: never asked
    int use_transmit_fifo = -1;
};

// Speed the UART really runs at for a requested speed: 115200 / trunc(115200 / speed).
long uart_effective_speed(long requested);

#endif
