/*
 * Sorts the recorded frames of an upgrade into one list of frame numbers per step and answers
 * lookups on those lists. The constructor decodes the frames in turn; where an address alone does
 * not tell the step, the steps already filled decide, so the frames must come in the order they
 * were recorded. The lookups rely on the ascending lists that this leaves. frame_end_bytes uses
 * none of that state: it places the same frames in the PC's byte stream.
 */
#include "tests/e2e/upgrade_frames.h"

#include <algorithm>

namespace {

constexpr uint8_t LONG_FRAME = 0xFF;
constexpr uint8_t WRITE = 0x17;
constexpr uint8_t READ_REQUEST = 0xF5;
constexpr uint8_t READ = 0x11;
constexpr uint8_t ERASE_REQUEST = 0xF2;
constexpr uint8_t ERASE = 0x15;
constexpr int EEPROM = 0;
constexpr int FLASH = 4;
constexpr unsigned CODEPLUG_FIRST = 0x0200;
constexpr unsigned CODEPLUG_END = 0x2200;
constexpr unsigned RECORD_SERIAL = 0x81F5;
constexpr unsigned RECORD_STATE = 0x81FF;
constexpr size_t ADDRESS_AT = 4;  // in a write; in a read it is byte 3
constexpr size_t WRITE_DATA_AT = 7;
// 13, taken from the last enumerator: a Step's value indexes both steps_ and the names, so a step
// added after IrbRestore has to be named here instead.
constexpr int STEPS = static_cast<int>(Step::IrbRestore) + 1;

// memory stays -1, which matches no memory code, for an erase or an unrecognised frame; data is
// filled for writes only.
struct Request {
    enum Kind { Other, Write, Read, Erase } kind = Other;
    int memory = -1;
    unsigned address = 0;
    Bytes data;
};

// Masks off the memory code that shares the first byte: 41 12 34 gives address 0x11234, while
// decode takes memory 4 from the same 41.
unsigned address_at(const Bytes &f, size_t at) { return (f[at] & 0x0Fu) << 16 | f[at + 1] << 8 | f[at + 2]; }

Request decode(const Bytes &f)
{
    Request r;
    if (f.size() > WRITE_DATA_AT && f[0] == LONG_FRAME && f[1] == WRITE) {
        r.kind = Request::Write;
        r.memory = f[ADDRESS_AT] >> 4;
        r.address = address_at(f, ADDRESS_AT);
        // Leaves out the trailing checksum, so that the write of a state byte has a data size of
        // exactly 1.
        r.data.assign(f.begin() + WRITE_DATA_AT, f.end() - 1);
    } else if (f.size() >= 7 && f[0] == READ_REQUEST && f[1] == READ) {
        r.kind = Request::Read;
        r.memory = f[3] >> 4;
        r.address = address_at(f, 3);
    } else if (f.size() >= 3 && f[0] == ERASE_REQUEST && f[1] == ERASE) {
        r.kind = Request::Erase;
    }
    return r;
}

}  // namespace

const char *step_name(Step step)
{
    static const char *const names[STEPS] = {
        "IrbSpoil",   "StateByte1",    "SerialCopy", "Erase",      "StateByte2",    "FlashWrite",    "StateByte3",
        "InternalWrite", "StateByte4", "BackupRead", "CodeplugWrite", "RecordCleared", "IrbRestore",
    };
    return names[static_cast<int>(step)];
}

int state_before(Step step)
{
    switch (step) {
    case Step::IrbSpoil:
    case Step::StateByte1:
    // Still 0 although state byte 1 is stored by then: the record is valid only once the serial
    // number is there too.
    case Step::SerialCopy: return 0;
    case Step::Erase:
    case Step::StateByte2: return 1;
    case Step::FlashWrite:
    case Step::StateByte3: return 2;
    case Step::InternalWrite:
    case Step::StateByte4: return 3;
    case Step::BackupRead:
    case Step::CodeplugWrite:
    case Step::RecordCleared: return 4;
    case Step::IrbRestore: return 5;
    }
    return -1;
}

UpgradeFrameMap::UpgradeFrameMap(const std::vector<Bytes> &frames) : steps_(STEPS), total_(static_cast<long>(frames.size()))
{
    const auto seen = [&](Step s) { return !steps_[static_cast<int>(s)].empty(); };
    for (long n = 0; n < total_; ++n) {
        const Request r = decode(frames[static_cast<size_t>(n)]);
        Step step;
        if (r.kind == Request::Erase) {
            step = Step::Erase;
        } else if (r.kind == Request::Write && r.memory == FLASH) {
            step = Step::FlashWrite;
        } else if (r.kind == Request::Write && r.memory == EEPROM && r.address == RECORD_STATE && r.data.size() == 1) {
            // Guards the array index below: byte 1 picks entry 0, byte 4 entry 3.
            if (r.data[0] < 1 || r.data[0] > 4) {
                error_ = "state byte " + std::to_string(r.data[0]) + " stored";
                return;
            }
            static const Step state_bytes[] = {Step::StateByte1, Step::StateByte2, Step::StateByte3, Step::StateByte4};
            step = state_bytes[r.data[0] - 1];
        } else if (r.kind == Request::Write && r.memory == EEPROM && r.address == RECORD_SERIAL) {
            const bool cleared = std::all_of(r.data.begin(), r.data.end(), [](uint8_t b) { return b == 0xFF; });
            step = cleared ? Step::RecordCleared : Step::SerialCopy;
        } else if (r.kind == Request::Write && r.memory == EEPROM && r.address < CODEPLUG_FIRST) {
            // Three steps write the same address range, so only the progress so far tells them
            // apart: before state byte 1, after the record is cleared, or between state bytes 3
            // and 4.
            if (!seen(Step::StateByte1)) step = Step::IrbSpoil;
            else if (seen(Step::RecordCleared)) step = Step::IrbRestore;
            else if (seen(Step::StateByte3) && !seen(Step::StateByte4)) step = Step::InternalWrite;
            else {
                error_ = "internal EEPROM written at frame " + std::to_string(n) + " outside the conversion";
                return;
            }
        } else if (r.memory == EEPROM && r.address >= CODEPLUG_FIRST && r.address < CODEPLUG_END &&
                   (r.kind == Request::Write || r.kind == Request::Read)) {
            step = r.kind == Request::Write ? Step::CodeplugWrite : Step::BackupRead;
        } else {
            continue;  // the loader extension, identification reads, the record's read
        }
        steps_[static_cast<int>(step)].push_back(n);
    }
    // Reports the first step without a frame, unless an error is already set. BackupRead may be
    // empty.
    for (int s = 0; s < STEPS; ++s)
        if (steps_[s].empty() && static_cast<Step>(s) != Step::BackupRead && error_.empty())
            error_ = std::string("no frame of ") + step_name(static_cast<Step>(s));
}

const std::vector<long> &UpgradeFrameMap::frames(Step step) const { return steps_[static_cast<int>(step)]; }

long UpgradeFrameMap::frame(Step step, int n) const
{
    const std::vector<long> &f = frames(step);
    // With three frames, n = -1 gives index 2 and n = -4 gives -1, which the range check turns
    // away.
    const long index = n < 0 ? static_cast<long>(f.size()) + n : n;
    if (index < 0 || index >= static_cast<long>(f.size())) return -1;
    return f[static_cast<size_t>(index)];
}

bool UpgradeFrameMap::step_at(long k, Step *step) const
{
    long best = -1;
    for (int s = 0; s < STEPS; ++s) {
        // The first frame at or after k in this step's list; the smallest over all steps wins.
        // Without one, *step is left as it was.
        const auto found = std::lower_bound(steps_[s].begin(), steps_[s].end(), k);
        if (found != steps_[s].end() && (best < 0 || *found < best)) {
            best = *found;
            *step = static_cast<Step>(s);
        }
    }
    return best >= 0;
}

std::vector<long> frame_end_bytes(const Bytes &pc_bytes, const std::vector<Bytes> &frames)
{
    std::vector<long> ends(frames.size());
    auto end = pc_bytes.end();
    for (size_t k = frames.size(); k-- > 0;) {
        const Bytes &f = frames[k];
        // The last occurrence of the frame before the next frame's start (the
        // radio skips noise between frames, so there may be bytes between).
        const auto found = std::find_end(pc_bytes.begin(), end, f.begin(), f.end());
        if (f.empty() || found == end) return {};
        ends[k] = static_cast<long>(found - pc_bytes.begin()) + static_cast<long>(f.size());
        // The next search ends where this frame starts, so frames cannot overlap, and identical
        // frames are each matched to an occurrence of their own.
        end = found;
    }
    return ends;
}
