// A simulated radio on a pseudo-terminal standing in for COM1, a scratch
// directory holding the packed image file, and the program's link settings at
// their start values. Real I/O: the tests take real (short) time.
#ifndef TESTS_RADIO_LOOPBACK_FIXTURE_H
#define TESTS_RADIO_LOOPBACK_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "command/link_settings.h"
#include "command/protocol.h"
#include "command/radio_link.h"
#include "driver/options.h"
#include "images/fileinfo.h"
#include "radio/service_protocol.h"
#include "sim/sim_radio.h"
#include "tests/support/env_override.h"
#include "tests/support/packed_image_fixture.h"
#include "tests/support/scratch_dir.h"

class RadioLoopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        ASSERT_TRUE(write_packed_fixture());
        ASSERT_EQ(radio.open(), 0);
        com1 = std::make_unique<EnvironmentOverride>("MPTUPG_COM1", radio.slave_path());
    }
    void TearDown() override
    {
        link.close_protocol();
        for (auto &slot : link.images().entry) slot.reset();
        radio.stop();
        EXPECT_TRUE(radio.speed_errors().empty()) << radio.speed_errors().front();
    }

    // The settings the option -B<c> makes.
    bool choose_link_speed(char option) { return apply_speed_option(option, link.settings); }

    ScratchDir scratch;
    RadioLink link{start_up_link_settings(), service_link_makers()};
    unsigned char got[RESPONSE_BUFFER_SIZE] = {};  // where the memory operations read into
    SimRadio radio;
    std::unique_ptr<EnvironmentOverride> com1;
};

#endif
