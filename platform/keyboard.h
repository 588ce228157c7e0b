// Keyboard as the screens use it: a key test and a blocking key read without
// echo. Keys read as a PC keyboard gives them: a character code; ESC alone is 27;
// an extended key (arrow, function key) is 0 followed by its scan code.
#ifndef PLATFORM_KEYBOARD_H
#define PLATFORM_KEYBOARD_H

#include <deque>

constexpr int KEY_ESC = 27;
constexpr int KEY_EXTENDED = 0;  // first code of an extended key

class Keyboard {
public:
    virtual ~Keyboard() = default;
    virtual bool key_pending() = 0;
    virtual int read_key() = 0;  // blocks until a key comes
};

// Keys given in advance, for tests and for programs without a keyboard. With no
// key left, read_key returns ESC, so nothing can block for ever.
class ScriptedKeyboard : public Keyboard {
public:
    void push(int key) { keys_.push_back(key); }
    bool key_pending() override { return !keys_.empty(); }
    int read_key() override;
    int reads() const { return reads_; }

private:
    std::deque<int> keys_;
    int reads_ = 0;
};

#endif
