// Scripted keys: the test's or the demo's keys in the order given.
#include "platform/keyboard.h"

int ScriptedKeyboard::read_key()
{
    ++reads_;
    // With the script used up, ESC: every screen that waits can be left with it.
    if (keys_.empty()) return KEY_ESC;
    const int key = keys_.front();
    keys_.pop_front();
    return key;
}
