// The terminal's keyboard read as the PC's: raw bytes without echo, Enter as 13,
// and the escape sequences of arrows and function keys turned into 0 followed by
// the PC scan code.
//
// ISIG stays on so that Ctrl-C still stops the program and Ctrl-Z suspends it;
// the handlers installed by install_terminal_signal_handlers and
// install_job_control_handlers put the terminal back first. The settings to
// restore, and the raw ones to take up again after Ctrl-Z, are kept in file
// statics so that a signal handler can reach them.
#include "platform/terminal_keyboard.h"

#include "platform/files.h"
#include "platform/operator_stop.h"
#include "platform/terminal_window.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr int ESCAPE_PAUSE_MS = 30;  // a sequence's bytes come together; a lone ESC has none after it
constexpr int UNKNOWN_SCAN_CODE = 0; // an extended key this keyboard does not know
constexpr int MOST_SEQUENCE_BYTES = 16;

// PC scan codes of the extended keys.
constexpr int SCAN_F1 = 59;
constexpr int SCAN_F6 = 64;
constexpr int SCAN_F11 = 133;
constexpr int SCAN_F12 = 134;
constexpr int SCAN_HOME = 71;
constexpr int SCAN_UP = 72;
constexpr int SCAN_PAGE_UP = 73;
constexpr int SCAN_LEFT = 75;
constexpr int SCAN_RIGHT = 77;
constexpr int SCAN_END = 79;
constexpr int SCAN_DOWN = 80;
constexpr int SCAN_PAGE_DOWN = 81;
constexpr int SCAN_INSERT = 82;
constexpr int SCAN_DELETE = 83;

constexpr const char SHOW_CURSOR[] = "\x1b[?25h";
constexpr int TERMINAL_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What the signal path restores, and the raw settings taken up again on
// SIGCONT. saved_active is set only while both hold a complete copy.
struct termios saved_settings {};
struct termios raw_settings {};
int saved_fd = -1;
volatile sig_atomic_t saved_active = 0;
void (*signal_cleanup)() = nullptr;
volatile sig_atomic_t stops_noted = 0;  // StopSignals::noted

// The key named by the final byte of ESC [ ... or ESC O ...
int scan_code_for_final(int final_byte)
{
    switch (final_byte) {
    case 'A': return SCAN_UP;
    case 'B': return SCAN_DOWN;
    case 'C': return SCAN_RIGHT;
    case 'D': return SCAN_LEFT;
    case 'H': return SCAN_HOME;
    case 'F': return SCAN_END;
    case 'P': case 'Q': case 'R': case 'S': return SCAN_F1 + (final_byte - 'P');
    default: return UNKNOWN_SCAN_CODE;
    }
}

// The key named by ESC [ n ~ (VT220 and xterm numbering).
int scan_code_for_number(int n)
{
    switch (n) {
    case 1: case 7: return SCAN_HOME;
    case 2: return SCAN_INSERT;
    case 3: return SCAN_DELETE;
    case 4: case 8: return SCAN_END;
    case 5: return SCAN_PAGE_UP;
    case 6: return SCAN_PAGE_DOWN;
    case 11: case 12: case 13: case 14: case 15: return SCAN_F1 + (n - 11);
    case 17: case 18: case 19: case 20: case 21: return SCAN_F6 + (n - 17);
    case 23: return SCAN_F11;
    case 24: return SCAN_F12;
    default: return UNKNOWN_SCAN_CODE;
    }
}


void take_default_action(int signal_number)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
}

void on_terminal_signal(int signal_number)
{
    const int saved_errno = errno;
    if (stops_noted && signal_number != SIGQUIT && !operator_stop_requested()) {
        // The program ends at its next safe point: between two frames.
        note_operator_stop(signal_number);
        errno = saved_errno;
        return;
    }
    // A closing terminal sends its hang-up more than once (the kernel to the
    // foreground group, the shell to its jobs): that is no operator insisting,
    // and a terminal that is gone cannot hold the program up.
    if (stops_noted && signal_number == SIGHUP) {
        errno = saved_errno;
        return;
    }
    restore_terminal_now();
    if (signal_cleanup != nullptr) signal_cleanup();
    errno = saved_errno;
    // The signal, blocked while this handler runs, takes its default action
    // on return, so the exit status tells the cause.
    take_default_action(signal_number);
    ::raise(signal_number);
}

void on_suspend(int);

void install_suspend_handler()
{
    struct sigaction action {};
    action.sa_handler = on_suspend;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTSTP, &action, nullptr);
}

// Ctrl-Z: the shell gets its terminal as it left it, then the program stops
// for real (the default action, with SIGTSTP let through for it). It goes on
// from here after fg.
void on_suspend(int)
{
    const int saved_errno = errno;
    restore_terminal_now();
    take_default_action(SIGTSTP);
    sigset_t suspend;
    sigemptyset(&suspend);
    sigaddset(&suspend, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &suspend, nullptr);
    ::raise(SIGTSTP);
    // Continued, or never stopped (a process group without a shell to
    // continue it ignores the stop): raw again either way.
    if (saved_active) ::tcsetattr(saved_fd, TCSANOW, &raw_settings);
    install_suspend_handler();
    errno = saved_errno;
}

// fg (or any continue): the keyboard raw again, and the whole screen drawn
// afresh at the next chance, since the shell wrote over it meanwhile.
void on_continue(int)
{
    const int saved_errno = errno;
    if (saved_active) ::tcsetattr(saved_fd, TCSANOW, &raw_settings);
    note_window_change();
    errno = saved_errno;
}

}  // namespace

TerminalKeyboard::TerminalKeyboard(int fd) : fd_(fd)
{
    if (!::isatty(fd_) || ::tcgetattr(fd_, &original_) != 0) return;
    saved_ = true;

    struct termios raw = original_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    // Enter reads as 13 as on the PC; Ctrl-S and Ctrl-Q are keys, not flow control.
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    saved_active = 0;
    saved_settings = original_;
    raw_settings = raw;
    saved_fd = fd_;
    saved_active = 1;
    while (::tcsetattr(fd_, TCSANOW, &raw) != 0 && errno == EINTR) {
    }
}

TerminalKeyboard::~TerminalKeyboard()
{
    if (!saved_) return;
    while (::tcsetattr(fd_, TCSANOW, &original_) != 0 && errno == EINTR) {
    }
    if (saved_fd == fd_) saved_active = 0;
}

int TerminalKeyboard::next_byte(int timeout_ms, bool stop_at_window_change)
{
    if (at_end_) return -1;
    for (;;) {
        if (operator_stop_requested()) return -1;
        // The stop's descriptor last: the window's stays at index 1 even when
        // there is no stop to watch.
        struct pollfd p[3] = {{fd_, POLLIN, 0}, {window_change_fd(), POLLIN, 0}, {operator_stop_fd(), POLLIN, 0}};
        const int r = ::poll(p, 3, timeout_ms);
        if (r < 0 && errno == EINTR) continue;
        if (operator_stop_requested()) return -1;
        if (r == 0) return -1;
        if (r < 0) {
            at_end_ = true;
            return -1;
        }
        if (p[1].fd >= 0 && (p[1].revents & POLLIN)) {
            // A resize: redrawn now; the wait for the key goes on (an escape
            // sequence's pause starts again, which only lengthens it).
            take_window_change();
            if (stop_at_window_change) return WINDOW_CHANGED;
            if (!(p[0].revents & POLLIN)) continue;
        }
        if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) continue;
        unsigned char byte = 0;
        const ssize_t n = ::read(fd_, &byte, 1);
        if (n == 1) return byte;
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        at_end_ = true;  // end of input or a terminal that went away
        return -1;
    }
}

bool TerminalKeyboard::key_pending()
{
    if (!decoded_.empty()) return true;
    if (at_end_ || operator_stop_requested()) return false;
    struct pollfd p = {fd_, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    // A hang-up without data is no key: read_key would only find the end.
    return r > 0 && (p.revents & POLLIN);
}

int TerminalKeyboard::read_key_or_window_change()
{
    if (!decoded_.empty()) return read_key();
    const int byte = next_byte(-1, true);
    if (byte == WINDOW_CHANGED) return WINDOW_CHANGED;
    if (byte < 0) return KEY_ESC;
    if (byte != KEY_ESC) return byte;
    decode_escape();
    return read_key();
}

int TerminalKeyboard::read_key()
{
    if (!decoded_.empty()) {
        const int key = decoded_.front();
        decoded_.pop_front();
        return key;
    }
    const int byte = next_byte(-1);
    if (byte < 0) return KEY_ESC;  // no more input: as if the operator left with ESC
    if (byte != KEY_ESC) return byte;
    decode_escape();
    return read_key();
}

// After an ESC: a lone ESC, ESC followed by an ordinary key, or a sequence.
void TerminalKeyboard::decode_escape()
{
    const int second = next_byte(ESCAPE_PAUSE_MS);
    if (second != '[' && second != 'O') {
        decoded_.push_back(KEY_ESC);
        if (second >= 0) decoded_.push_back(second);
        return;
    }
    int scan = UNKNOWN_SCAN_CODE;
    if (second == 'O') {
        const int final_byte = next_byte(ESCAPE_PAUSE_MS);
        if (final_byte >= 0) scan = scan_code_for_final(final_byte);
    } else {
        // ESC [ parameters intermediates final; the Linux console's F1..F5 are ESC [ [ A..E.
        int first_number = -1;
        int number = 0;
        bool in_first = true;
        for (int i = 0; i < MOST_SEQUENCE_BYTES; ++i) {
            const int b = next_byte(ESCAPE_PAUSE_MS);
            if (b < 0) break;
            if (i == 0 && b == '[') {
                const int f = next_byte(ESCAPE_PAUSE_MS);
                if (f >= 'A' && f <= 'E') scan = SCAN_F1 + (f - 'A');
                break;
            }
            if (b >= '0' && b <= '9') {
                if (in_first) number = number * 10 + (b - '0');
                if (in_first) first_number = number;
            } else if (b == ';') {
                in_first = false;
            } else if (b >= 0x20 && b <= 0x3F) {
                // other parameter or intermediate bytes: part of the sequence
            } else {
                scan = b == '~' ? scan_code_for_number(first_number) : scan_code_for_final(b);
                break;
            }
        }
    }
    decoded_.push_back(KEY_EXTENDED);
    decoded_.push_back(scan);
}

void restore_terminal_now()
{
    if (!saved_active) return;
    ::tcsetattr(saved_fd, TCSANOW, &saved_settings);
    write_all_signal_safe(STDOUT_FILENO, SHOW_CURSOR, sizeof SHOW_CURSOR - 1);
}

void install_terminal_signal_handlers(void (*cleanup)(), StopSignals stop)
{
    signal_cleanup = cleanup;
    stops_noted = stop == StopSignals::noted ? 1 : 0;
    if (stops_noted) watch_operator_stop();
    struct sigaction action {};
    action.sa_handler = on_terminal_signal;
    sigemptyset(&action.sa_mask);
    for (int s : TERMINAL_SIGNALS) sigaddset(&action.sa_mask, s);
    // Not SA_RESTART: a noted stop must wake a wait in poll(2) or a read.
    action.sa_flags = 0;
    for (int s : TERMINAL_SIGNALS) ::sigaction(s, &action, nullptr);
}

void install_job_control_handlers()
{
    install_suspend_handler();
    struct sigaction action {};
    action.sa_handler = on_continue;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGCONT, &action, nullptr);
}
