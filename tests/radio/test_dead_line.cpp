// A radio that goes away in the middle of an exchange (the other side of the
// line closes, as a pulled USB adapter does): the wait for its answer ends at
// once with the code of the answer that did not come, instead of running out
// the reply's time-out of 100 000 polls (more than a minute and a half).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "command/radio_link.h"
#include "command/link_settings.h"
#include "command/proc_com.h"
#include "command/protocol.h"
#include "core/result_codes.h"
#include "radio/service_protocol.h"
#include "tests/platform/pty_pair.h"
#include "tests/support/env_override.h"

namespace {

using Clock = std::chrono::steady_clock;

class DeadLine : public ::testing::Test {
protected:
    RadioLink link{start_up_link_settings(), service_link_makers()};  // the radio's port and protocol, its settings as the options leave them

    void SetUp() override
    {
    }
    void TearDown() override { link.close_protocol(); }

    // A new line with the service protocol open on it.
    void open_line()
    {
        link.close_protocol();
        com1.reset();  // puts back what was there before, so first
        line = std::make_unique<PtyPair>();
        ASSERT_TRUE(line->ok());
        com1 = std::make_unique<EnvironmentOverride>("MPTUPG_COM1", line->slave_path());
        ASSERT_EQ(process_command(link, "010308"), RESULT_OK);
    }

    std::unique_ptr<PtyPair> line;
    std::unique_ptr<EnvironmentOverride> com1;
};

TEST_F(DeadLine, EndsTheWaitAtOnceWhenTheRadioCloses)
{
    struct Case {
        const char *what;
        std::string answer;  // what the radio says before it closes its side
        int code;
    } cases[] = {
        {"after the acknowledgement", std::string(1, '\x50'), RESULT_REPLY_MISSING},
        {"without a word", "", RESULT_NO_ACKNOWLEDGE},
        {"in the middle of the reply", std::string("\x50\xFF\x11\x00\x14\x00", 6), RESULT_REPLY_INCOMPLETE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        open_line();
        std::thread radio([&] {
            // The read request is seven bytes; answer it, then go.
            if (line->receive(7, 2000).size() == 7) line->send(c.answer);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            line->close_master();
        });
        const auto start = Clock::now();
        const int result = process_command(link, "0403000000000010");
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        radio.join();
        EXPECT_EQ(result, c.code);
        EXPECT_LT(took, 300) << "ms until the dead line was noticed";
    }
}

}  // namespace
