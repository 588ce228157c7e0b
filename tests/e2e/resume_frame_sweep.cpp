// The frame sweep: one whole upgrade of the demo radio (type 8 adding M_8,
// layout 0x33 with two entries), recorded never cut, then
//   the power cut between every two of its frames (as the PC's first byte
//   after a frame comes),
//   the power cut half-way into every 20th frame,
//   mptupg killed while it waits for the answer to every 20th frame, and
//   killed on the run as soon as the radio has answered the frames before
//   every 20th (from the 10th),
//   and at 20 points a second power cut during the first resume;
// each finished by the next attempt on the same PC and compared with the
// upgrade never cut. The points follow from the recorded run (made once, here,
// before the tests are registered), so this program has its own main. Not a
// CTest test (it runs for many minutes; test_resume runs a spread of about 40
// of its points): scripts/resume_sweep.sh runs it in parallel shards.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "tests/e2e/resume_check.h"

namespace {

const char *const RADIO = "demo";
constexpr long EVERY_NTH_FRAME = 20;
constexpr int SECOND_CUT_POINTS = 20;
constexpr int SECOND_CUT_SHARES[] = {200, 500, 800};  // permille of the rest of the upgrade

class ResumeFrameSweep : public ::testing::Test {
public:
    explicit ResumeFrameSweep(const ResumePoint &point) : point_(point) {}
    void TestBody() override { check_resume(point_); }

private:
    ResumePoint point_;
};

std::vector<ResumePoint> sweep(long frames)
{
    using I = Interruption;
    std::vector<ResumePoint> points;
    const auto at = [](I how, long frame, bool after) {
        ResumePoint p{RADIO, how, Step::IrbSpoil};
        p.frame = frame;
        p.after_frame = after;
        return p;
    };
    for (long k = 0; k + 1 < frames; ++k) points.push_back(at(I::PowerCut, k, true));
    for (long k = 0; k < frames; k += EVERY_NTH_FRAME) points.push_back(at(I::PowerCut, k, false));
    for (long k = 0; k < frames; k += EVERY_NTH_FRAME) points.push_back(at(I::Kill, k, false));
    for (long k = EVERY_NTH_FRAME / 2; k < frames; k += EVERY_NTH_FRAME) points.push_back(at(I::KillRunning, k, false));
    // First cuts spread over the upgrade, of each kind in turn, and the
    // second one early, half-way or late in the resume.
    const I firsts[] = {I::PowerCut, I::PowerCut, I::Kill};
    for (int i = 0; i < SECOND_CUT_POINTS; ++i) {
        ResumePoint p = at(firsts[i % 3], frames * (2 * i + 1) / (2 * SECOND_CUT_POINTS), i % 3 == 0);
        p.second_cut_permille = SECOND_CUT_SHARES[(i / 3) % 3];
        points.push_back(p);
    }
    return points;
}

}  // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const long frames = recorded_frames(RADIO);
    if (frames <= 0) {
        std::fprintf(stderr, "resume_frame_sweep: the %s radio's upgrade could not be recorded\n", RADIO);
        return 1;
    }
    std::printf("resume_frame_sweep: the %s radio's upgrade takes %ld frames\n", RADIO, frames);
    for (const ResumePoint &point : sweep(frames)) {
        ::testing::RegisterTest("FrameSweep", resume_point_name(point).c_str(), nullptr, nullptr, __FILE__, __LINE__,
                                [point]() -> ::testing::Test * { return new ResumeFrameSweep(point); });
    }
    return RUN_ALL_TESTS();
}
