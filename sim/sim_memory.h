// The radio's memories as the loader addresses them, and the memory file.
//
// Memory codes (the high nibble of the first address byte on the wire):
//   0  EEPROM: 0x0000-0x01FF the controller's internal EEPROM, 0x0200-0x81FF the
//      external EEPROM, one address space; a read or write may cross from one to
//      the other.
//   4  FLASH, 20-bit addresses. Programming can only clear bits: a write that
//      would set a bit fails as a whole, before anything of it is stored. Only
//      the erase sets bits (everything to 0xFF).
//   8  RAM, where the loader extension is put; lost when the power goes.
// Every other code, and every range that runs past the end of its memory, is
// refused without touching anything.
//
// Start state of a radio: both EEPROMs 0x00, FLASH erased (0xFF), RAM 0x00.
//
// The memory file holds the internal EEPROM (512 bytes), the external EEPROM
// (0x8000 bytes, from address 0x0200) and FLASH (0x100000 bytes), raw, in that
// order; RAM is not kept.
#ifndef SIM_SIM_MEMORY_H
#define SIM_SIM_MEMORY_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int SIM_MEMORY_EEPROM = 0;
constexpr int SIM_MEMORY_FLASH = 4;
constexpr int SIM_MEMORY_RAM = 8;

constexpr uint8_t SIM_EEPROM_START_VALUE = 0x00;
constexpr uint8_t SIM_FLASH_ERASED = 0xFF;
constexpr uint8_t SIM_RAM_START_VALUE = 0x00;

// Why the radio refused a write: byte 3 of its 0x85 report.
enum SimWriteError : uint8_t {
    SIM_WRITE_OK = 0,
    SIM_WRITE_OUT_OF_RANGE = 0x01,   // the range runs past the end of the memory
    SIM_WRITE_UNKNOWN_MEMORY = 0x02, // memory code the radio does not have
    SIM_WRITE_FLASH_BIT_SET = 0x03,  // FLASH programming would have to set a bit
    SIM_WRITE_INJECTED = 0x04,       // the test asked for this write to fail
};

// The four memories of one radio (they live in SimRadio).
struct SimMemory {
    std::vector<uint8_t> &internal_ee;
    std::vector<uint8_t> &external_ee;  // index = address - 0x200
    std::vector<uint8_t> &flash;
    std::vector<uint8_t> &ram;
};

// Fills the memories with the start state.
void sim_memory_reset(SimMemory memory);
// What a power cut does: RAM forgets, the rest keeps.
void sim_memory_lose_ram(SimMemory memory);

// Reads length bytes; false (out untouched) when the code or range is refused.
bool sim_memory_read(SimMemory memory, int code, uint32_t address, size_t length,
                     std::vector<uint8_t> &out);
// Writes all the bytes or none; the reason when it refuses.
SimWriteError sim_memory_write(SimMemory memory, int code, uint32_t address,
                               const uint8_t *data, size_t length);
void sim_memory_erase_flash(SimMemory memory);
// Stores bytes as they are, FLASH included (for setting a radio up); false when
// the code or range is refused.
bool sim_memory_store(SimMemory memory, int code, uint32_t address, const uint8_t *data, size_t length);

constexpr size_t SIM_MEMORY_FILE_SIZE = 512 + 0x8000 + 0x100000;

// false, with the memories untouched, when the file is not a regular file,
// cannot be read or has another size than SIM_MEMORY_FILE_SIZE.
bool sim_memory_load_file(SimMemory memory, const std::string &path);
// Writes a temporary file beside path and renames it, so that a failure never
// leaves a half-written memory file in place; false, with nothing written, when
// path names something other than a regular file.
bool sim_memory_save_file(const SimMemory &memory, const std::string &path);

#endif
