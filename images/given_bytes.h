// The bytes that the data records of one S-record file have given so far, with
// their values, so that a record overlapping earlier ones is judged as srec_cat
// judges it: bytes given again with the same values are harmless, a byte given
// again with another value makes the file contradict itself, and nothing of it
// may be sent. Pure memory, no file: kept in pages of 4 KB that exist only
// where records gave data.
#ifndef IMAGES_GIVEN_BYTES_H
#define IMAGES_GIVEN_BYTES_H

#include <cstdint>
#include <memory>
#include <unordered_map>

class GivenBytes {
public:
    // Records length bytes from address on. false when one of them was given
    // before with another value (the bytes before it are recorded).
    bool give(uint32_t address, const uint8_t *bytes, int length);

private:
    static constexpr uint32_t PAGE_BYTES = 4096;
    static constexpr uint32_t WORD_BITS = 64;
    struct Page {
        uint8_t value[PAGE_BYTES];
        uint64_t given[PAGE_BYTES / WORD_BITS];
    };
    Page &page_of(uint32_t address);

    std::unordered_map<uint32_t, std::unique_ptr<Page>> pages_;
};

#endif
