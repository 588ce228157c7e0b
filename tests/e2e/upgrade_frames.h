// The service frames of one whole upgrade, as the simulated radio recorded
// them, sorted into the steps of the upgrade, so that a test can interrupt a
// later upgrade of the same radio at a chosen step: frame numbers of one
// attempt on a fresh radio are the same every time, since the PC's requests
// follow from the radio's contents alone.
//
// Frames (radio/qdlp_frames.h): a write is FF 17 L L A2 A1 A0 data cs, a read
// F5 11 N A2 A1 A0 cs, the FLASH erase F2 15 40 cs; A2 holds the memory code
// (0 EEPROM, 4 FLASH, 8 RAM) above address bits 16-19.
#ifndef TESTS_E2E_UPGRADE_FRAMES_H
#define TESTS_E2E_UPGRADE_FRAMES_H

#include <string>
#include <vector>

#include "tests/support/hex_bytes.h"

// The steps, in the order the upgrade reaches them.
enum class Step {
    IrbSpoil,       // the IRB checksum spoiled (an internal EEPROM write)
    StateByte1,     // state byte 1 at 0x81FF
    SerialCopy,     // the serial number at 0x81F5: the record becomes valid
    Erase,          // FLASH erased
    StateByte2,
    FlashWrite,     // the application programmed
    StateByte3,
    InternalWrite,  // the internal EEPROM converted
    StateByte4,
    BackupRead,     // the external codeplug read for the backup
    CodeplugWrite,  // the new codeplug programmed
    RecordCleared,  // ten 0xFF at 0x81F5: state 5 stored
    IrbRestore,     // the IRB checksum right again
};
const char *step_name(Step step);

// What the radio holds once every frame before the step's first frame is
// applied and none after: the state a new attempt finds (0 no upgrade under
// way, 1 to 4 a valid record, 5 the record cleared with the IRB still spoiled).
int state_before(Step step);

class UpgradeFrameMap {
public:
    // Sorts the frames of one complete upgrade on a fresh radio; error() says
    // what did not fit the upgrade's order.
    explicit UpgradeFrameMap(const std::vector<Bytes> &frames);

    const std::string &error() const { return error_; }
    // The frames of a step, in order.
    const std::vector<long> &frames(Step step) const;
    // Frame n of the step (n < 0 counts from its end: -1 the last); -1 when
    // the step has no such frame.
    long frame(Step step, int n) const;
    long total() const { return total_; }
    // The step that frame k is part of or, for a frame of no step (the
    // loader extension, identification reads), the step of the next frame
    // that has one; false when no such frame follows.
    bool step_at(long k, Step *step) const;

private:
    std::vector<std::vector<long>> steps_;
    long total_ = 0;
    std::string error_;
};

// The frame boundaries of one recorded upgrade: for each service frame, in
// order, the count of bytes the PC had sent when the frame's last byte was in
// (pc_bytes: every byte from the PC, bootstrap included). The frames are
// found at the end of the PC's bytes, from the last one back, so that the
// loader's bytes before them cannot pass for a frame. Empty when a frame is
// not found where it should be.
std::vector<long> frame_end_bytes(const Bytes &pc_bytes, const std::vector<Bytes> &frames);

#endif
