// The radio's internal EEPROM behind the EEPROM writer: every write the
// accessors send is recorded in order and applied to radio_ee, as the radio
// would apply it. With fail_at = k the writes from number k on (counted from 0)
// fail with failure_code and change nothing, as when the power goes.
#ifndef TESTS_CODEPLUG_RECORDING_WRITER_H
#define TESTS_CODEPLUG_RECORDING_WRITER_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codeplug/eeprom_writer.h"
#include "codeplug/memory_copies.h"
#include "tests/codeplug/radio_write.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/test_copies.h"

struct RecordingWriter {
    static inline std::vector<RadioWrite> writes;
    static inline Bytes radio_ee = Bytes(INTERNAL_EE_SIZE);
    static inline long fail_at = -1;
    static inline long attempts = 0;
    static inline int failure_code = 31;

    static int write(unsigned int address, unsigned int n, const unsigned char *data)
    {
        const long number = attempts++;
        if (fail_at >= 0 && number >= fail_at) return failure_code;
        writes.push_back({address, Bytes(data, data + n)});
        for (unsigned int i = 0; i < n; ++i)
            if (address + i < radio_ee.size()) radio_ee[address + i] = data[i];
        return 0;
    }
};

// Connects the recording writer, and gives the copy and the radio the same
// contents.
class RecordingWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RecordingWriter::writes.clear();
        RecordingWriter::fail_at = -1;
        RecordingWriter::attempts = 0;
        test_copies.writer = RecordingWriter::write;
        load(Bytes(INTERNAL_EE_SIZE, 0x00));
    }
    void TearDown() override { test_copies.writer = nullptr; }

    // The radio and internal_ee both hold image, as after reading the radio.
    static void load(const Bytes &image)
    {
        RecordingWriter::radio_ee = image;
        std::memcpy(internal_ee, image.data(), INTERNAL_EE_SIZE);
    }
    // The radio's memory read again into the copy, as the next attempt does.
    static void read_radio_again() { std::memcpy(internal_ee, RecordingWriter::radio_ee.data(), INTERNAL_EE_SIZE); }
    static Bytes copy() { return Bytes(internal_ee, internal_ee + INTERNAL_EE_SIZE); }
    static std::vector<RadioWrite> &writes() { return RecordingWriter::writes; }
};

#endif
