// Low latency on a USB serial adapter.
//
// A USB adapter holds the bytes it receives until its latency timer runs out
// (16 ms on an FTDI chip) or its buffer fills, and only then passes them on.
// The bootstrap waits for the echo of every byte before it sends the next, so
// that timer alone would stretch the 4.9 s download to many seconds, and every
// reply of the service protocol would come a timer later. The driver is asked
// to pass bytes on at once (ASYNC_LOW_LATENCY through TIOCGSERIAL/TIOCSSERIAL);
// a port whose driver has no such setting (a pseudo-terminal, some adapters)
// runs as it is: nothing of this is a failure.
#ifndef PLATFORM_SERIAL_LOW_LATENCY_H
#define PLATFORM_SERIAL_LOW_LATENCY_H

enum class LowLatency {
    TurnedOn,     // the driver took the request
    AlreadyOn,
    Unsupported,  // the driver has no serial settings (TIOCGSERIAL refused)
    Refused,      // the driver has them but would not change them
};

// Asks the driver of the open tty fd for low latency; the other serial
// settings are handed back as the driver gave them.
LowLatency request_low_latency(int fd);

#endif
