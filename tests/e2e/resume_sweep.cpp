// The resume sweep: an upgrade cut short at every step, at its first, middle
// and last frame (every frame of the internal conversion and of the codeplug
// programming), by a power cut, by mptupg killed while it waits for the radio,
// and by mptupg killed as soon as the radio has answered that many frames;
// and power cuts after every 2.5 % of the PC's bytes. Four radios. Not a
// CTest test (it runs for minutes): scripts/resume_sweep.sh runs it in
// parallel shards.
#include <gtest/gtest.h>

#include <vector>

#include "tests/e2e/resume_check.h"

namespace {

constexpr int EVERY_FRAME_UP_TO = 40;  // frames of the internal conversion, of the codeplug programming
constexpr int BYTE_POINTS = 40;

class ResumeSweep : public ::testing::TestWithParam<ResumePoint> {};

TEST_P(ResumeSweep, FinishesLikeAnUpgradeNeverInterrupted) { check_resume(GetParam()); }

std::vector<ResumePoint> sweep()
{
    std::vector<ResumePoint> points;
    for (const char *radio : {"demo", "rebuilt", "retested", "unconvertible"}) {
        for (Interruption how : {Interruption::PowerCut, Interruption::Kill, Interruption::KillRunning}) {
            for (int s = 0; s <= static_cast<int>(Step::IrbRestore); ++s) {
                const Step step = static_cast<Step>(s);
                if (step == Step::InternalWrite || step == Step::CodeplugWrite) {
                    for (int n = 0; n < EVERY_FRAME_UP_TO; ++n) points.push_back({radio, how, step, n});
                } else {
                    for (int n : {0, MIDDLE_FRAME, -1}) points.push_back({radio, how, step, n});
                }
            }
        }
        points.push_back({radio, Interruption::LostReply, Step::RecordCleared});
        for (int p = 1; p < BYTE_POINTS; ++p)
            points.push_back({radio, Interruption::PowerCut, Step::IrbSpoil, 0, p * 1000 / BYTE_POINTS});
    }
    return points;
}

INSTANTIATE_TEST_SUITE_P(Sweep, ResumeSweep, ::testing::ValuesIn(sweep()),
                         [](const auto &case_info) { return resume_point_name(case_info.param); });

}  // namespace
