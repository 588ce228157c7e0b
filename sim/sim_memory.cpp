/*
 * Keeps the radio's EEPROM, flash and RAM as byte vectors and gives access to them by memory code
 * and address. Reads, writes and stores first check the code and the range, then go byte by byte
 * through byte_at, which hides that the EEPROM is held in two vectors. A memory file holds the
 * internal EEPROM, the external EEPROM and the flash in that order, without the RAM; loading and
 * saving must agree on it.
 */
#include "sim/sim_memory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "sim/sim_files.h"
#include "sim/sim_radio.h"

namespace {

constexpr uint32_t EEPROM_END = SIM_EXTERNAL_EE_BASE + SIM_EXTERNAL_EE_SIZE;  // 0x8200

using File = std::unique_ptr<FILE, int (*)(FILE *)>;

// The byte of the EEPROM address space at address (< EEPROM_END).
uint8_t &eeprom_byte(SimMemory &memory, uint32_t address)
{
    if (address < SIM_EXTERNAL_EE_BASE) return memory.internal_ee[address];
    return memory.external_ee[address - SIM_EXTERNAL_EE_BASE];
}

// The size of the memory of a code, 0 for a code the radio does not have.
uint32_t memory_end(int code)
{
    switch (code) {
    case SIM_MEMORY_EEPROM: return EEPROM_END;
    case SIM_MEMORY_FLASH: return SIM_FLASH_SIZE;
    case SIM_MEMORY_RAM: return SIM_RAM_SIZE;
    default: return 0;
    }
}

bool in_range(int code, uint32_t address, size_t length)
{
    const uint64_t end = memory_end(code);
    // Added in 64 bits: address 0xFFFFFFFF with length 2 gives 0x100000001 and is refused, where
    // 32 bits would wrap to 1 and pass. A zero length at the very end is in range.
    return static_cast<uint64_t>(address) + length <= end;
}

uint8_t &byte_at(SimMemory &memory, int code, uint32_t address)
{
    if (code == SIM_MEMORY_EEPROM) return eeprom_byte(memory, address);
    if (code == SIM_MEMORY_FLASH) return memory.flash[address];
    // Any other code lands in RAM, so callers must have refused unknown codes before.
    return memory.ram[address];
}

}  // namespace

void sim_memory_reset(SimMemory memory)
{
    memory.internal_ee.assign(SIM_INTERNAL_EE_SIZE, SIM_EEPROM_START_VALUE);
    memory.external_ee.assign(SIM_EXTERNAL_EE_SIZE, SIM_EEPROM_START_VALUE);
    memory.flash.assign(SIM_FLASH_SIZE, SIM_FLASH_ERASED);
    memory.ram.assign(SIM_RAM_SIZE, SIM_RAM_START_VALUE);
}

void sim_memory_lose_ram(SimMemory memory)
{
    memory.ram.assign(SIM_RAM_SIZE, SIM_RAM_START_VALUE);
}

bool sim_memory_read(SimMemory memory, int code, uint32_t address, size_t length,
                     std::vector<uint8_t> &out)
{
    // The code needs its own test: an unknown one has size 0, and address 0 with length 0 would
    // pass in_range. On failure out is left as it was.
    if (memory_end(code) == 0 || !in_range(code, address, length)) return false;
    out.resize(length);
    for (size_t i = 0; i < length; ++i)
        out[i] = byte_at(memory, code, address + static_cast<uint32_t>(i));
    return true;
}

SimWriteError sim_memory_write(SimMemory memory, int code, uint32_t address,
                               const uint8_t *data, size_t length)
{
    if (memory_end(code) == 0) return SIM_WRITE_UNKNOWN_MEMORY;
    if (!in_range(code, address, length)) return SIM_WRITE_OUT_OF_RANGE;
    if (code == SIM_MEMORY_FLASH) {
        for (size_t i = 0; i < length; ++i) {
            const uint8_t old = memory.flash[address + i];
            // Programming flash can only clear bits. Over 0xF0 a 0x30 is accepted, but 0x31 would
            // set bit 0 and is refused. All bytes are checked before the first is stored, so a
            // refused write changes nothing.
            if ((old & data[i]) != data[i]) return SIM_WRITE_FLASH_BIT_SET;
        }
    }
    for (size_t i = 0; i < length; ++i)
        byte_at(memory, code, address + static_cast<uint32_t>(i)) = data[i];
    return SIM_WRITE_OK;
}

bool sim_memory_store(SimMemory memory, int code, uint32_t address, const uint8_t *data, size_t length)
{
    if (memory_end(code) == 0 || !in_range(code, address, length)) return false;
    // Unlike sim_memory_write this skips the flash rule, so it can set bits in flash without an
    // erase.
    for (size_t i = 0; i < length; ++i)
        byte_at(memory, code, address + static_cast<uint32_t>(i)) = data[i];
    return true;
}

void sim_memory_erase_flash(SimMemory memory)
{
    memory.flash.assign(SIM_FLASH_SIZE, SIM_FLASH_ERASED);
}

bool sim_memory_load_file(SimMemory memory, const std::string &path)
{
    const int fd = sim_open_regular_file(path, O_RDONLY);
    if (fd < 0) return false;
    // The size first: a file of another size is not read at all.
    struct stat st {};
    std::vector<uint8_t> contents(SIM_MEMORY_FILE_SIZE);
    size_t got = 0;
    if (::fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) == SIM_MEMORY_FILE_SIZE) {
        while (got < contents.size()) {
            const ssize_t n = ::read(fd, contents.data() + got, contents.size() - got);
            if (n < 0 && errno == EINTR) continue;
            // An error or an early end of file leaves got short, which the test below turns into a
            // failure.
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    if (got != SIM_MEMORY_FILE_SIZE) return false;
    auto at = contents.begin();
    // The memories change only once the whole file is in contents, so a failed load leaves them as
    // they were. The RAM is not touched.
    memory.internal_ee.assign(at, at + SIM_INTERNAL_EE_SIZE);
    at += SIM_INTERNAL_EE_SIZE;
    memory.external_ee.assign(at, at + SIM_EXTERNAL_EE_SIZE);
    at += SIM_EXTERNAL_EE_SIZE;
    memory.flash.assign(at, at + SIM_FLASH_SIZE);
    return true;
}

bool sim_memory_save_file(const SimMemory &memory, const std::string &path)
{
    // Never renamed over a directory, a device or a FIFO.
    if (sim_is_other_than_regular_file(path)) return false;
    // Written beside the target and renamed at the end, so a failed save leaves the old file
    // whole. The same directory keeps the rename within one file system.
    const std::string temporary = path + ".part";
    {
        // O_NOFOLLOW makes the open fail on a symbolic link of the temporary name, instead of
        // writing to the file it points to.
        const int fd = sim_open_regular_file(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW);
        File file(fd >= 0 ? ::fdopen(fd, "wb") : nullptr, std::fclose);
        if (!file) {
            // When fdopen fails the descriptor still belongs to this function.
            if (fd >= 0) ::close(fd);
            return false;
        }
        bool good = true;
        for (const std::vector<uint8_t> *part : {&memory.internal_ee, &memory.external_ee, &memory.flash})
            good = good && std::fwrite(part->data(), 1, part->size(), file.get()) == part->size();
        good = good && std::fflush(file.get()) == 0;
        // release keeps the unique_ptr from closing the file a second time. fclose runs even after
        // a failed write, and its own failure counts as well.
        if (std::fclose(file.release()) != 0) good = false;
        if (!good) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
