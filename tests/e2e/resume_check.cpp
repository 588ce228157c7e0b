#include "tests/e2e/resume_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "tests/e2e/upgrade_bench.h"

namespace {

constexpr int FRAME_WAIT_MS = 120000;
constexpr int MAX_ATTEMPTS_AFTER_BYTE_CUT = 3;
constexpr int PERMILLE = 1000;
constexpr unsigned RETESTED_GAP = 2048;  // erased bytes after R

// A clean upgrade of the radio: its frames sorted into steps, and the count of
// bytes the PC sent.
struct Reference {
    UpgradeFrameMap map;
    long pc_bytes;
    std::vector<long> frame_ends;  // frame_end_bytes of the run
};

const Reference &reference(const std::string &radio)
{
    static std::map<std::string, Reference> recorded;
    const auto found = recorded.find(radio);
    if (found != recorded.end()) return found->second;
    UpgradeBench bench(resume_radio_profile(radio));
    Bytes pc_bytes;
    std::vector<Bytes> frames;
    if (bench.ready && bench.start_program()) {
        const Attempt a = bench.attempt();
        EXPECT_EQ(0, a.code) << "the clean upgrade failed\n" << a.screen;
        frames = bench.radio.service_frames();
        for (const SimTranscriptEntry &e : bench.radio.transcript())
            if (e.from_pc) pc_bytes.push_back(e.byte);
        bench.exit_program();
    }
    std::vector<long> ends = frame_end_bytes(pc_bytes, frames);
    EXPECT_EQ(frames.size(), ends.size()) << "the frames were not found in the PC's bytes";
    const long count = static_cast<long>(pc_bytes.size());
    return recorded.emplace(radio, Reference{UpgradeFrameMap(frames), count, std::move(ends)}).first->second;
}

long frame_of(const Reference &ref, const ResumePoint &point)
{
    const int count = static_cast<int>(ref.map.frames(point.step).size());
    return ref.map.frame(point.step, point.n == MIDDLE_FRAME ? count / 2 : point.n);
}

// Watches the radio until it has answered k frames.
bool wait_for_answers(UpgradeBench &bench, long k)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FRAME_WAIT_MS);
    while (bench.radio.frames_handled() < k) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        bench.watch(1);
    }
    return true;
}

// Watches the radio until frame k has begun to come in, the frames before it
// answered; false when that did not happen in time.
bool wait_for_frame(UpgradeBench &bench, long k)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FRAME_WAIT_MS);
    if (!wait_for_answers(bench, k)) return false;
    while (static_cast<long>(bench.radio.service_frames().size()) <= k) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        bench.watch(1);
    }
    return true;
}

// What the radio and the directory hold once the frames before the step's
// frame are applied, and, for a lost reply, the frame itself.
void expect_interrupted_at(const UpgradeBench &bench, const ResumePoint &point)
{
    const RadioMemories m = bench.memories();
    const bool applied = point.how == Interruption::LostReply;
    const int state = applied && point.step == Step::RecordCleared ? 5 : state_before(point.step);
    EXPECT_EQ(state >= 1 && state <= 4 ? state : 0, record_state(m)) << "the record";
    EXPECT_EQ(point.step == Step::IrbSpoil && !applied, irb_checksum_right(m)) << "the IRB checksum";
    // The backup is there from the end of its reading until state 5 is stored.
    const bool backup = point.step == Step::CodeplugWrite || point.step == Step::RecordCleared;
    EXPECT_EQ(backup, bench.has_file("orig_ext.img")) << "the backup";
    // Only a program killed while it programs leaves its transfer file.
    const bool transfer = point.how == Interruption::Kill && point.step == Step::CodeplugWrite;
    EXPECT_EQ(transfer, bench.has_file("new_ext.img")) << "the transfer file";
}

// The backup as the point leaves it for the resume.
void lose_backup(UpgradeBench &bench, BackupAfterCut backup)
{
    const std::string path = bench.file("orig_ext.img");
    if (backup == BackupAfterCut::Kept) return;
    ASSERT_TRUE(std::filesystem::exists(path)) << "no backup to lose";
    if (backup == BackupAfterCut::Deleted)
        std::filesystem::remove(path);
    else
        std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
}

// The first attempt, cut short at frame k (or by the byte count of the faults).
void interrupt(UpgradeBench &bench, const ResumePoint &point, long k)
{
    if (point.how == Interruption::PowerCut || point.how == Interruption::LostReply) {
        const Attempt first = bench.attempt();
        EXPECT_NE(0, first.code) << "frame " << k << ": the interrupted attempt ended\n" << first.screen;
        return;
    }
    bench.strike_start_key();
    if (point.how == Interruption::Kill) {
        ASSERT_TRUE(wait_for_frame(bench, k)) << "frame " << k << " never came\n" << bench.screen();
    } else {
        ASSERT_TRUE(wait_for_answers(bench, k)) << "frame " << k << " never answered\n" << bench.screen();
    }
    bench.kill_program();
    bench.radio.power_cycle();  // the technician switches it off and on
}

// The frame of a frame sweep point in the recorded upgrade; -1 when the
// upgrade has no such frame.
long sweep_frame(const Reference &ref, const ResumePoint &point)
{
    const long total = ref.map.total();
    const long k = point.frame >= 0 ? point.frame : total * point.frame_permille / PERMILLE;
    return k < total ? k : -1;
}

// The faults that make the first cut of a frame sweep point at frame k.
SimFaults first_cut(const Reference &ref, const ResumePoint &point, long k)
{
    SimFaults faults;
    if (point.how == Interruption::PowerCut && point.after_frame)
        faults.power_cut_after_bytes = ref.frame_ends[static_cast<size_t>(k)];
    else if (point.how == Interruption::PowerCut)
        faults.power_cut_at_frame = k;
    else if (point.how == Interruption::Kill)
        faults.no_ack_at_frame = k;
    else if (point.how == Interruption::LostReply)
        faults.truncated_reply_at_frame = k;
    return faults;
}

// The second cut: half-way into the first resume's frame at the point's
// share of the rest of the recorded upgrade. The radio is stopped for the
// change, between two attempts: its faults are not to be touched while it runs.
void arm_second_cut(UpgradeBench &bench, const Reference &ref, const ResumePoint &point, long first_unapplied)
{
    const long rest = ref.map.total() - first_unapplied;
    const long begun = static_cast<long>(bench.radio.service_frames().size());
    bench.radio.stop();
    bench.radio.faults.power_cut_at_frame = begun + rest * point.second_cut_permille / PERMILLE;
    bench.radio.start();
}

void check_frame_point(const ResumePoint &point)
{
    const Reference &ref = reference(point.radio);
    ASSERT_EQ("", ref.map.error());
    ASSERT_EQ(static_cast<size_t>(ref.map.total()), ref.frame_ends.size());
    const long k = sweep_frame(ref, point);
    if (k < 0) GTEST_SKIP() << "the radio's upgrade has no such frame";
    const long first_unapplied = point.after_frame ? k + 1 : k;
    if (first_unapplied >= ref.map.total()) GTEST_SKIP() << "no frame follows: nothing to cut";

    UpgradeBench bench(resume_radio_profile(point.radio), first_cut(ref, point, k));
    ASSERT_TRUE(bench.ready);
    ASSERT_TRUE(bench.start_program());
    interrupt(bench, point, k);
    if (::testing::Test::HasFatalFailure()) return;
    if (point.how == Interruption::PowerCut && point.after_frame) {
        // Frame k whole and answered, nothing of the next one begun.
        EXPECT_EQ(k + 1, bench.radio.frames_handled()) << "the cut was not at the frame's end";
        EXPECT_EQ(static_cast<size_t>(k + 1), bench.radio.service_frames().size()) << "the cut was not at the frame's end";
    }
    const RadioMemories cut = bench.memories();
    const bool finished = memory_difference(expected_after_upgrade(bench, cut), cut).empty();
    Step step;
    if (point.how != Interruption::KillRunning && ref.map.step_at(first_unapplied, &step)) {
        ResumePoint at_step = point;
        at_step.step = step;
        expect_interrupted_at(bench, at_step);
    }
    if (point.how == Interruption::Kill || point.how == Interruption::KillRunning) {
        ASSERT_TRUE(bench.start_program());
    }
    if (point.second_cut_permille >= 0) {
        arm_second_cut(bench, ref, point, first_unapplied);
        const Attempt cut_again = bench.attempt();
        ASSERT_NE(0, cut_again.code) << "the second cut never came\n" << cut_again.screen;
    }

    // Attempts until the radio is finished: the first one must do it. A cut
    // that left it finished (the program killed at the end, or only the
    // read-back of the last write still to come) leaves it already upgraded.
    const int done = finished ? 210 : 0;
    Attempt next;
    int attempts = 0;
    while (attempts < MAX_ATTEMPTS_AFTER_BYTE_CUT && next.code != done) {
        next = bench.attempt();
        ++attempts;
    }
    ASSERT_EQ(done, next.code) << "frame " << k << ": " << attempts << " attempts after the cut ended\n" << next.screen;
    EXPECT_EQ(1, attempts) << "frame " << k << ": the radio was finished only by attempt " << attempts;
    expect_upgraded(bench, bench.memories());
    EXPECT_EQ(0, bench.exit_program());
}

}  // namespace

RadioProfile resume_radio_profile(const std::string &name)
{
    RadioProfile p = demo_radio_profile();
    if (name == "rebuilt") {
        p.internal.model_type = 11;
        p.codeplug.version = 0x30;
    } else if (name == "retested") {
        p.internal.model_type = 9;
        p.internal.m_8 = SimM8::Dirty;
        p.codeplug.version = 0x36;
        p.codeplug.entries = 4;
        p.codeplug.gap_after_r = RETESTED_GAP;  // a used area of more than one programming range
    } else if (name == "unconvertible") {
        p.codeplug.version = 0x35;
    } else {
        EXPECT_EQ("demo", name);
    }
    return p;
}

long recorded_frame(const std::string &radio, Step step, int n)
{
    const Reference &ref = reference(radio);
    if (!ref.map.error().empty()) return -1;
    return frame_of(ref, {radio.c_str(), Interruption::PowerCut, step, n});
}

long recorded_frames(const std::string &radio)
{
    const Reference &ref = reference(radio);
    return ref.map.error().empty() ? ref.map.total() : -1;
}

std::string resume_point_name(const ResumePoint &point)
{
    static const char *const hows[] = {"PowerCut", "Kill", "LostReply", "KillRunning"};
    std::string name = std::string(point.radio) + "_" + hows[static_cast<int>(point.how)] + "_";
    if (point.frame >= 0 || point.frame_permille >= 0) {
        name += point.after_frame ? "after_frame_" : "in_frame_";
        name += point.frame >= 0 ? std::to_string(point.frame) : std::to_string(point.frame_permille) + "_permille";
        if (point.second_cut_permille >= 0)
            name += "_then_in_resume_at_" + std::to_string(point.second_cut_permille) + "_permille";
        return name;
    }
    if (point.bytes_permille >= 0) return name + "after_" + std::to_string(point.bytes_permille) + "_permille_of_bytes";
    name += step_name(point.step);
    if (point.n == MIDDLE_FRAME)
        name += "_middle";
    else
        name += point.n < 0 ? "_last" + std::to_string(-point.n) : "_" + std::to_string(point.n);
    if (point.backup == BackupAfterCut::Deleted) name += "_backup_deleted";
    if (point.backup == BackupAfterCut::Truncated) name += "_backup_truncated";
    return name;
}

void check_resume(const ResumePoint &point)
{
    if (point.frame >= 0 || point.frame_permille >= 0) {
        check_frame_point(point);
        return;
    }
    const Reference &ref = reference(point.radio);
    ASSERT_EQ("", ref.map.error());
    SimFaults faults;
    long k = -1;
    if (point.bytes_permille >= 0) {
        faults.power_cut_after_bytes = ref.pc_bytes * point.bytes_permille / PERMILLE;
    } else {
        k = frame_of(ref, point);
        if (k < 0) {
            GTEST_SKIP() << "the radio's upgrade has no such frame";
        }
        const long first = ref.map.frame(point.step, 0);
        const long middle = frame_of(ref, {point.radio, point.how, point.step, MIDDLE_FRAME});
        if ((point.n == MIDDLE_FRAME && k == first) || (point.n == -1 && (k == first || k == middle))) {
            GTEST_SKIP() << "the same frame as another point";
        }
        if (point.how == Interruption::PowerCut) faults.power_cut_at_frame = k;
        if (point.how == Interruption::Kill) faults.no_ack_at_frame = k;
        if (point.how == Interruption::LostReply) faults.truncated_reply_at_frame = k;
    }
    UpgradeBench bench(resume_radio_profile(point.radio), faults);
    ASSERT_TRUE(bench.ready);
    ASSERT_TRUE(bench.start_program());

    interrupt(bench, point, k);
    if (::testing::Test::HasFatalFailure()) return;
    // Where the program stood when killed on the run is not known exactly: it
    // may even have finished the radio before the signal landed.
    const RadioMemories cut = bench.memories();
    const bool finished = memory_difference(expected_after_upgrade(bench, cut), cut).empty();
    if (k >= 0 && point.how != Interruption::KillRunning) expect_interrupted_at(bench, point);
    lose_backup(bench, point.backup);
    if (point.how == Interruption::Kill || point.how == Interruption::KillRunning) {
        ASSERT_TRUE(bench.start_program());
    }

    // A frame point resumes with the next attempt; a cut byte may fall in a
    // bootstrap download that the next attempt makes again.
    const int attempts = k >= 0 ? 1 : MAX_ATTEMPTS_AFTER_BYTE_CUT;
    const int done = finished && point.how == Interruption::KillRunning ? 210 : 0;
    Attempt next;
    for (int i = 0; i < attempts && next.code != done; ++i) next = bench.attempt();
    ASSERT_EQ(done, next.code) << "frame " << k << ": the next attempt ended\n" << next.screen;
    expect_upgraded(bench, bench.memories());
    EXPECT_EQ(0, bench.exit_program());
}
