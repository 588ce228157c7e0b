#include "core/progress_plan.h"

#include "platform/serial_port.h"

namespace {

constexpr double BITS_PER_CHARACTER = 10.0;  // start bit, 8 data bits, stop bit
constexpr long BOOTSTRAP_SPEED = 4114;       // bits/s of the controller's bootstrap mode

// Service frames around the data, in characters on the wire.
constexpr long WRITE_FRAME_OVERHEAD = 8 + 1 + 6;  // head and checksum, acknowledgement, status reply
constexpr long READ_FRAME_OVERHEAD = 7 + 1 + 8;   // request, acknowledgement, head and checksum of the reply
constexpr long RAW_FRAME_CHARACTERS = 5 + 1 + 6;  // a short request, acknowledgement, status reply
constexpr long WRITE_BLOCK = 512;                 // data bytes of a write or image frame
constexpr long READ_BLOCK = 255;                  // data bytes of a read frame
// Per frame beyond its characters, in seconds: the PC's drain of its
// transmitter and the poll that sees the answer, measured on the paced
// simulated radio at 115200 bits/s.
constexpr double FRAME_TURNAROUND_S = 0.002;
// The bootstrap's leading 0xFF, the speed switch and the loader's 'P'.
constexpr long BOOTSTRAP_EXTRA_CHARACTERS = 3;

// What the steps other than the images move.
constexpr long INTERNAL_EE_BYTES = 512;
constexpr long CODEPLUG_BYTES = 8192;
constexpr long CODEPLUG_RANGE = 3000;      // bytes of one programming of the new codeplug
// The new codeplug is programmed (and read back) as far as its blocks go:
// 1.2 KB to 4 KB of the 8 KB in the radios tried.
constexpr long CODEPLUG_WRITTEN_BYTES = 4096;
constexpr long UPGRADE_RECORD_BYTES = 11;  // serial-number copy and state
constexpr long SOFTWARE_CHECK_READS = 8;   // part numbers read from FLASH
constexpr long SOFTWARE_CHECK_BYTES = 12;  // bytes of one of them
// Every write to either EEPROM is read back, at once, whatever the options.
constexpr bool EEPROM_READ_BACK = true;
// The internal conversion writes byte by byte; the demo radio takes about this
// many writes (fewer for a radio already nearer the new layout).
constexpr long INTERNAL_CONVERSION_WRITES = 40;

struct Wire {
    long characters = 0;
    long frames = 0;
};

long blocks(long bytes, long per_block) { return bytes <= 0 ? 0 : (bytes + per_block - 1) / per_block; }

void add_read(Wire &wire, long bytes)
{
    const long n = blocks(bytes, READ_BLOCK);
    wire.frames += n;
    wire.characters += bytes + n * READ_FRAME_OVERHEAD;
}

// A write to FLASH or EEPROM, and its read-back when that is made.
void add_write(Wire &wire, long bytes, bool read_back, long per_block = WRITE_BLOCK)
{
    const long n = blocks(bytes, per_block);
    wire.frames += n;
    wire.characters += bytes + n * WRITE_FRAME_OVERHEAD;
    if (read_back) add_read(wire, bytes);
}

void add_raw(Wire &wire)
{
    wire.frames += 1;
    wire.characters += RAW_FRAME_CHARACTERS;
}

Wire service_wire(UpgradeStep step, const UpgradeWork &work)
{
    Wire wire;
    // One state stored in the upgrade record: a one-byte write.
    const auto add_state = [&](Wire &w) { add_write(w, 1, EEPROM_READ_BACK); };
    switch (step) {
    case UpgradeStep::loader:
        add_write(wire, work.extension_bytes, false);  // RAM: never read back
        add_raw(wire);  // the extension started
        break;
    case UpgradeStep::identifying:
        add_read(wire, INTERNAL_EE_BYTES);
        add_read(wire, UPGRADE_RECORD_BYTES);
        for (long i = 0; i < SOFTWARE_CHECK_READS; ++i) add_read(wire, SOFTWARE_CHECK_BYTES);
        break;
    case UpgradeStep::erasing_flash:
        add_write(wire, 1, EEPROM_READ_BACK);                   // the checksum spoiled
        add_state(wire);
        add_write(wire, UPGRADE_RECORD_BYTES - 1, EEPROM_READ_BACK);  // the serial number
        add_raw(wire);                              // the erase
        add_state(wire);
        break;
    case UpgradeStep::programming_flash:
        add_write(wire, work.application_bytes, work.flash_read_back);
        add_state(wire);
        break;
    case UpgradeStep::converting_internal:
        for (long i = 0; i < INTERNAL_CONVERSION_WRITES; ++i) add_write(wire, 1, EEPROM_READ_BACK);
        add_state(wire);
        break;
    case UpgradeStep::saving_codeplug:
        add_read(wire, CODEPLUG_BYTES);
        break;
    case UpgradeStep::programming_codeplug:
        for (long left = CODEPLUG_WRITTEN_BYTES; left > 0; left -= CODEPLUG_RANGE)
            add_write(wire, left < CODEPLUG_RANGE ? left : CODEPLUG_RANGE, EEPROM_READ_BACK);
        add_write(wire, UPGRADE_RECORD_BYTES - 1, EEPROM_READ_BACK);  // the record cleared
        break;
    case UpgradeStep::finishing:
        add_write(wire, 1, EEPROM_READ_BACK);  // the checksum restored
        break;
    case UpgradeStep::none:
    case UpgradeStep::bootstrap:
        break;
    }
    return wire;
}

}  // namespace

UpgradeStep upgrade_step_of_state(int state)
{
    switch (state) {
    case 0: return UpgradeStep::identifying;
    case 1: return UpgradeStep::erasing_flash;
    case 2: return UpgradeStep::programming_flash;
    case 3: return UpgradeStep::converting_internal;
    case 4: return UpgradeStep::saving_codeplug;
    case 5: return UpgradeStep::finishing;
    default: return UpgradeStep::none;
    }
}

int upgrade_step_number(int stored_state)
{
    return stored_state >= 0 && stored_state < UPGRADE_STEP_COUNT ? stored_state + 1 : 0;
}

double upgrade_step_seconds(UpgradeStep step, const UpgradeWork &work, long link_speed)
{
    if (step == UpgradeStep::bootstrap) {
        // Out and echoed back, byte by byte.
        const double characters = 2.0 * static_cast<double>(work.bootstrap_bytes) + BOOTSTRAP_EXTRA_CHARACTERS;
        return characters * BITS_PER_CHARACTER / BOOTSTRAP_SPEED;
    }
    const long speed = uart_effective_speed(link_speed);
    if (speed <= 0) return 0.0;
    const Wire wire = service_wire(step, work);
    return static_cast<double>(wire.characters) * BITS_PER_CHARACTER / static_cast<double>(speed) +
           static_cast<double>(wire.frames) * FRAME_TURNAROUND_S;
}

double upgrade_seconds_after(UpgradeStep step, const UpgradeWork &work, long link_speed)
{
    double seconds = 0.0;
    for (int s = static_cast<int>(step) + 1; s <= UPGRADE_STEP_LAST; ++s)
        seconds += upgrade_step_seconds(static_cast<UpgradeStep>(s), work, link_speed);
    return seconds;
}
