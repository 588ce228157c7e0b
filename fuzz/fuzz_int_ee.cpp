// The walk of the internal EEPROM (the block test and the model lookup of the
// identification) and its conversion, on arbitrary 512-byte images and on
// believable radios built from the input (any model type, M_8 absent, zeroed
// or dirty, list entries, a spoiled block), some with bytes changed after.
// Every write goes to a recording radio that may fail at a chosen write.
//
// Meaning, on every image: no write outside the 512 bytes; what the radio
// holds is what internal_ee says (but for the bytes of a write that failed).
// On a believable radio: the converted tree passes the block test when the
// radio's did; a second run writes nothing; and a run cut at any write and
// run again on what the radio then holds ends with the very bytes of a run
// never cut.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "codeplug/eeprom_writer.h"
#include "codeplug/int_ee.h"
#include "codeplug/memory_copies.h"
#include "core/result_codes.h"
#include "fuzz/fuzz_support.h"
#include "sim/internal_ee_builder.h"
#include "upgrade/identification.h"
#include "upgrade/radio_tables.h"
#include "upgrade/upgrade_session.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int MODEL_TYPES = 58;
constexpr int NEVER = -1;

// The radio's internal EEPROM as the writes leave it.
struct RecordingRadio {
    Bytes memory = Bytes(INTERNAL_EE_SIZE);
    long writes = 0;
    long fail_at = NEVER;  // this write (from 0) fails, as a cut line would
    unsigned failed_address = 0, failed_length = 0;
};
RecordingRadio radio;

// The radio's session: its copies and what the identification finds.
UpgradeSession session;
unsigned char (&internal_ee)[INTERNAL_EE_SIZE] = session.copies.internal_ee;
const RADIO_DATA &radio_data = session.radio_data;

int record_write(unsigned int address, unsigned int n, const unsigned char *data)
{
    FUZZ_CHECK(n > 0 && address < INTERNAL_EE_SIZE && n <= INTERNAL_EE_SIZE - address);
    if (radio.writes++ == radio.fail_at) {
        radio.failed_address = address;
        radio.failed_length = n;
        return RESULT_NO_ACKNOWLEDGE;
    }
    std::memcpy(radio.memory.data() + address, data, n);
    return RESULT_OK;
}

Bytes copy_of_internal_ee() { return Bytes(internal_ee, internal_ee + INTERNAL_EE_SIZE); }

// Runs the conversion on image with the radio holding the same bytes.
int convert(const Bytes &image, int model_type, long fail_at)
{
    std::memcpy(internal_ee, image.data(), INTERNAL_EE_SIZE);
    radio.memory = image;
    radio.writes = 0;
    radio.fail_at = fail_at;
    const int result = upgrade_internal_ee(session.copies, internal_ee_rules(model_type));
    if (result == RESULT_OK) {
        FUZZ_CHECK(radio.memory == copy_of_internal_ee());
    } else {
        FUZZ_CHECK(result == RESULT_NO_ACKNOWLEDGE || result == RESULT_INTERNAL_EE_CHECKSUM);
        for (unsigned a = 0; a < INTERNAL_EE_SIZE; ++a) {
            const bool in_failed = a >= radio.failed_address && a < radio.failed_address + radio.failed_length;
            if (!in_failed) FUZZ_CHECK(radio.memory[a] == internal_ee[a]);
        }
    }
    return result;
}

bool block_test_passes(const Bytes &image)
{
    std::memcpy(internal_ee, image.data(), INTERNAL_EE_SIZE);
    FUZZ_CHECK(check_internal_ee_ok(session) == RESULT_OK);
    return radio_data.int_ee_fault == 0;
}

const char *const SPOILABLE[] = {"", "", "", "M", "O", "D", "E", "G_2", "H(0)", "H(1)"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    session.copies.writer = record_write;
    Bytes image(INTERNAL_EE_SIZE, 0xFF);
    bool believable = false;
    int model_type;
    if (in.ConsumeBool()) {
        model_type = in.ConsumeIntegralInRange<int>(0, MODEL_TYPES - 1);
        const Bytes raw = in.ConsumeBytes<uint8_t>(INTERNAL_EE_SIZE);
        std::copy(raw.begin(), raw.end(), image.begin());
    } else {
        InternalEeProfile profile;
        profile.model_type = in.ConsumeIntegralInRange<int>(0, MODEL_TYPES - 1);
        profile.m_8 = static_cast<SimM8>(in.ConsumeIntegralInRange<int>(0, 2));
        profile.list_entries = in.ConsumeIntegralInRange<int>(0, internal_ee_max_list_entries());
        profile.spoiled_block = SPOILABLE[in.ConsumeIntegralInRange<size_t>(0, sizeof SPOILABLE / sizeof *SPOILABLE - 1)];
        if (!build_internal_ee(profile, image).empty()) return 0;
        model_type = profile.model_type;
        believable = true;
        const int changes = in.ConsumeIntegralInRange<int>(0, 3) == 0 ? in.ConsumeIntegralInRange<int>(1, 4) : 0;
        for (int k = 0; k < changes; ++k) {
            image[in.ConsumeIntegralInRange<size_t>(0, INTERNAL_EE_SIZE - 1)] ^= in.ConsumeIntegralInRange<uint8_t>(1, 255);
            believable = false;
        }
    }

    // The identification's walk: it reads only inside the 512 bytes (the
    // sanitizers watch), and a known model number gives its row.
    const bool passed = block_test_passes(image);
    std::memcpy(internal_ee, image.data(), INTERNAL_EE_SIZE);
    if (get_model_type(session) == RESULT_OK) FUZZ_CHECK(radio_data.model_type >= 0 && radio_data.model_type < MODEL_TYPES);

    const long cut = in.ConsumeBool() ? in.ConsumeIntegralInRange<long>(0, 40) : NEVER;
    const int result = convert(image, model_type, NEVER);
    const Bytes converted = copy_of_internal_ee();
    const long writes = radio.writes;
    if (!believable || result != RESULT_OK) {
        if (cut != NEVER) convert(image, model_type, cut);
        session.copies.writer = nullptr;
        return 0;
    }

    if (passed) FUZZ_CHECK(block_test_passes(converted));
    convert(converted, model_type, NEVER);
    FUZZ_CHECK(radio.writes == 0);  // converted already: nothing to write
    FUZZ_CHECK(copy_of_internal_ee() == converted);

    if (cut != NEVER && cut < writes) {
        FUZZ_CHECK(convert(image, model_type, cut) == RESULT_NO_ACKNOWLEDGE);
        const Bytes after_cut = radio.memory;  // the next attempt reads the radio afresh
        FUZZ_CHECK(convert(after_cut, model_type, NEVER) == RESULT_OK);
        FUZZ_CHECK(copy_of_internal_ee() == converted);
    }
    session.copies.writer = nullptr;
    return 0;
}
