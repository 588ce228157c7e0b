// The check of the packed image file on files made from a valid one by the
// input: bytes changed, the length changed, or something other than a regular
// file in its place. Meaning: the code is the one size, stamp and XOR give
// (computed here over the bytes written), and the check made before the first
// use of the file (verify_packed_image_file) agrees with it whatever was
// checked before.
#include <fuzzer/FuzzedDataProvider.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/result_codes.h"
#include "fuzz/fuzz_support.h"
#include "images/fileinfo.h"

namespace {

const std::vector<uint8_t> &valid_file()
{
    static std::vector<uint8_t> bytes;
    if (bytes.empty()) {
        bytes.assign(static_cast<size_t>(PACKED_IMAGE_SIZE), 0xFF);
        const uint32_t stamp = static_cast<uint32_t>(PACKED_IMAGE_STAMP);
        for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(stamp >> (24 - 8 * i));
        for (size_t i = 4; i + 1 < bytes.size(); i += 97) bytes[i] = static_cast<uint8_t>(i * 13);
        uint8_t x = 0;
        for (size_t i = 0; i + 1 < bytes.size(); ++i) x ^= bytes[i];
        bytes.back() = x;
    }
    return bytes;
}

// x: the XOR of all the file's bytes, kept as the input changed them.
int expected_result(const std::vector<uint8_t> &file, uint8_t x)
{
    if (file.size() != static_cast<size_t>(PACKED_IMAGE_SIZE)) return RESULT_IMAGE_FILE_SIZE;
    const uint32_t stamp = (uint32_t{file[0]} << 24) | (uint32_t{file[1]} << 16) | (uint32_t{file[2]} << 8) | file[3];
    if (stamp != static_cast<uint32_t>(PACKED_IMAGE_STAMP)) return RESULT_IMAGE_FILE_STAMP;
    return x == 0 ? RESULT_OK : RESULT_IMAGE_FILE_DAMAGED;
}

// A new file each time (written beside and renamed), as a technician copies one.
bool put_packed_file(const std::vector<uint8_t> &bytes)
{
    FILE *out = std::fopen("packed.new", "wb");
    if (out == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && ok && std::rename("packed.new", PACKED_IMAGE_FILE) == 0;
}

void clear_the_name()
{
    unlink(PACKED_IMAGE_FILE);
    rmdir(PACKED_IMAGE_FILE);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    InScratchDirectory scratch;
    FuzzedDataProvider in(data, size);
    clear_the_name();

    int expected;
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
        expected = RESULT_IMAGE_NOT_PRESENT;  // no file of that name
        break;
    case 1:
        FUZZ_CHECK(mkdir(PACKED_IMAGE_FILE, 0755) == 0);
        expected = RESULT_IMAGE_NOT_PRESENT;
        break;
    case 2:
        FUZZ_CHECK(mkfifo(PACKED_IMAGE_FILE, 0644) == 0);  // must not hold the check
        expected = RESULT_IMAGE_NOT_PRESENT;
        break;
    default: {
        std::vector<uint8_t> file = valid_file();
        uint8_t x = 0;  // the valid file's bytes XOR to 0
        if (in.ConsumeIntegralInRange<int>(0, 3) == 0) {
            const int change = in.ConsumeIntegralInRange<int>(-3, 3);
            const uint8_t added = in.ConsumeIntegral<uint8_t>();
            for (int k = 0; k < -change; ++k) {
                x ^= file.back();
                file.pop_back();
            }
            for (int k = 0; k < change; ++k) {
                x ^= added;
                file.push_back(added);
            }
        }
        const int patches = in.ConsumeIntegralInRange<int>(0, 8);
        for (int p = 0; p < patches; ++p) {
            // Mostly near the stamp and the final byte, where the rules are.
            size_t at = in.ConsumeIntegralInRange<size_t>(0, file.size() - 1);
            if (in.ConsumeBool()) at = in.ConsumeBool() ? at % 8 : file.size() - 1 - at % 8;
            const uint8_t change = in.ConsumeIntegral<uint8_t>();
            file[at] ^= change;
            x ^= change;
        }
        FUZZ_CHECK(put_packed_file(file));
        expected = expected_result(file, x);
        break;
    }
    }

    const bool first_use = in.ConsumeBool();
    TABLE_STRUCTURE table;
    FUZZ_CHECK(table.check_image_file() == expected);
    // The check before a first use may rely on an earlier pass of this very
    // file, never on one of another file.
    if (first_use) FUZZ_CHECK(verify_packed_image_file(table) == expected);
    clear_the_name();
    return 0;
}
