// An upgrade cut short and finished by the next attempt on the same PC, at a
// few points that stand for the rest: inside states 1 to 5 and between the
// writes that change the state. Every point of every step, on four radios, is
// tried by the resume sweep (scripts/resume_sweep.sh), which runs too long
// for every build.
#include <gtest/gtest.h>

#include "tests/e2e/resume_check.h"

namespace {

class Resume : public ::testing::TestWithParam<ResumePoint> {};

TEST_P(Resume, FinishesLikeAnUpgradeNeverInterrupted) { check_resume(GetParam()); }

using I = Interruption;
const ResumePoint points[] = {
    // Between the spoiled IRB checksum and the state byte, and between the
    // state byte and the serial number that makes the record valid.
    {"demo", I::PowerCut, Step::StateByte1},
    {"demo", I::PowerCut, Step::SerialCopy},
    // Inside states 1 to 4.
    {"demo", I::Kill, Step::Erase},
    {"demo", I::PowerCut, Step::FlashWrite, MIDDLE_FRAME},
    {"demo", I::Kill, Step::InternalWrite, MIDDLE_FRAME},
    {"demo", I::PowerCut, Step::CodeplugWrite, 0},
    {"demo", I::Kill, Step::CodeplugWrite, -1},
    // Between the last codeplug range and state 5, between state 5 and the
    // restored IRB checksum (state 5's own step); state 5 taken by the radio
    // but not heard by the PC.
    {"demo", I::PowerCut, Step::RecordCleared},
    {"demo", I::PowerCut, Step::IrbRestore},
    {"demo", I::LostReply, Step::RecordCleared},
};

INSTANTIATE_TEST_SUITE_P(Points, Resume, ::testing::ValuesIn(points),
                         [](const auto &case_info) { return resume_point_name(case_info.param); });

}  // namespace
