/*
 * Looks up each byte's page by address, then either records the byte or compares it with the value
 * already there.
 */
#include "images/given_bytes.h"

GivenBytes::Page &GivenBytes::page_of(uint32_t address)
{
    std::unique_ptr<Page> &page = pages_[address / PAGE_BYTES];
    // Page{} zeroes the given bits, so nothing in a new page counts as given.
    if (!page) page = std::make_unique<Page>(Page{});
    return *page;
}

bool GivenBytes::give(uint32_t address, const uint8_t *bytes, int length)
{
    for (int i = 0; i < length; ++i) {
        const uint32_t at = address + static_cast<uint32_t>(i);
        Page &page = page_of(at);
        // Address 0x1041 is page 1, offset 65: bit 1 of given[1].
        const uint32_t offset = at % PAGE_BYTES;
        uint64_t &word = page.given[offset / WORD_BITS];
        const uint64_t bit = uint64_t{1} << (offset % WORD_BITS);
        if ((word & bit) != 0) {
            if (page.value[offset] != bytes[i]) return false;
            continue;
        }
        page.value[offset] = bytes[i];
        word |= bit;
    }
    return true;
}
