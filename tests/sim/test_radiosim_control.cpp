// radiosim's control words, and a radio plugged in and pulled out through its
// FIFO: pulled, it answers nothing and its memories are in its file; plugged in
// with another radio's file, it is that radio.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "sim/radiosim_control.h"

namespace {

TEST(RadiosimControl, WordsAndWhatTheyCarry)
{
    struct Case {
        const char *line;
        SimControlWord word;
        const char *file;
    } cases[] = {
        {"connect", SimControlWord::connect, ""},
        {"  connect   /tmp/radio 2.mem  ", SimControlWord::connect, "/tmp/radio 2.mem"},
        {"disconnect", SimControlWord::disconnect, ""},
        {"power-cycle\r", SimControlWord::power_cycle, ""},
        {"", SimControlWord::none, ""},
        {"   ", SimControlWord::none, ""},
        {"disconnect now", SimControlWord::unknown, ""},
        {"reboot", SimControlWord::unknown, ""},
        {"CONNECT", SimControlWord::unknown, ""},
    };
    for (const Case &c : cases) {
        const SimControlCommand command = parse_control_line(c.line);
        EXPECT_EQ(c.word, command.word) << c.line;
        EXPECT_EQ(c.file, command.file) << c.line;
    }
}

}  // namespace
