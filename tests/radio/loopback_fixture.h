// A simulated radio on a pseudo-terminal standing in for COM1, a scratch
// directory holding the packed image file, and the program's link settings at
// their start values. Real I/O: the tests take real (short) time.
#ifndef TESTS_RADIO_LOOPBACK_FIXTURE_H
#define TESTS_RADIO_LOOPBACK_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "command/defaults.h"
#include "command/protocol.h"
#include "driver/options.h"
#include "images/fileinfo.h"
#include "radio/service_protocol.h"
#include "sim/sim_radio.h"
#include "tests/support/packed_image_fixture.h"
#include "tests/support/scratch_dir.h"

// Sets an environment variable for the life of the object.
class EnvironmentOverride {
public:
    EnvironmentOverride(const char *name, const std::string &value) : name_(name)
    {
        const char *old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~EnvironmentOverride()
    {
        if (had_) setenv(name_.c_str(), old_.c_str(), 1);
        else unsetenv(name_.c_str());
    }
    EnvironmentOverride(const EnvironmentOverride &) = delete;
    EnvironmentOverride &operator=(const EnvironmentOverride &) = delete;

private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

// The settings the option -B<c> would make.
inline bool choose_link_speed(char option)
{
    for (const SPEED_OPTION &row : speed_option_table)
        if (row.option == option) {
            Defaults.link_speed = row.link_speed;
            Defaults.speed_code = row.speed_code;
            Defaults.speed_digit = row.speed_digit;
            return true;
        }
    return false;
}

class RadioLoopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        ASSERT_TRUE(write_packed_fixture());
        set_start_up_defaults();
        register_service_protocol();
        ASSERT_EQ(radio.open(), 0);
        com1 = std::make_unique<EnvironmentOverride>("MPTUPG_COM1", radio.slave_path());
    }
    void TearDown() override
    {
        Protocol.reset();
        for (auto &slot : image_table.entry) slot.reset();
        radio.stop();
        EXPECT_TRUE(radio.speed_errors().empty()) << radio.speed_errors().front();
    }

    ScratchDir scratch;
    SimRadio radio;
    std::unique_ptr<EnvironmentOverride> com1;
};

#endif
