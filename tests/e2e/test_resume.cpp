// An upgrade cut short and finished by the next attempt on the same PC, at a
// few points that stand for the rest: inside states 1 to 5 and between the
// writes that change the state. Every point of every step, on four radios, is
// tried by the resume sweep (scripts/resume_sweep.sh), which runs too long
// for every build.
#include <gtest/gtest.h>

#include <vector>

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

// A spread of the frame sweep's points (resume_frame_sweep.cpp) over the
// demo radio's whole upgrade, by share of its frames: power cuts between two
// frames, half-way into a frame, mptupg killed waiting for a frame's answer,
// and a second power cut during the first resume.
ResumePoint at_frames(Interruption how, int permille, bool after = false, int second = -1)
{
    ResumePoint p{"demo", how, Step::IrbSpoil};
    p.frame_permille = permille;
    p.after_frame = after;
    p.second_cut_permille = second;
    return p;
}

std::vector<ResumePoint> frame_points()
{
    constexpr int BETWEEN = 16, HALF_WAY = 8, KILLED = 8, TWICE = 8;
    std::vector<ResumePoint> p;
    ResumePoint first = at_frames(I::PowerCut, 0, true);
    first.frame_permille = -1;
    first.frame = 0;  // after the first frame of all
    p.push_back(first);
    for (int i = 0; i < BETWEEN; ++i) p.push_back(at_frames(I::PowerCut, 30 + 968 * i / (BETWEEN - 1), true));
    for (int i = 0; i < HALF_WAY; ++i) p.push_back(at_frames(I::PowerCut, 60 + 120 * i));
    for (int i = 0; i < KILLED; ++i) p.push_back(at_frames(I::Kill, 90 + 120 * i));
    static const int seconds[] = {250, 500, 750};
    for (int i = 0; i < TWICE; ++i) {
        const Interruption how = i % 2 == 0 ? I::PowerCut : I::Kill;
        p.push_back(at_frames(how, 100 + 110 * i, how == I::PowerCut, seconds[i % 3]));
    }
    return p;
}

INSTANTIATE_TEST_SUITE_P(Frames, Resume, ::testing::ValuesIn(frame_points()),
                         [](const auto &case_info) { return resume_point_name(case_info.param); });

}  // namespace
