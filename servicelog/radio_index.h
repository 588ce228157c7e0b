// The radios of the service logs by serial and model number: each radio's
// place in a caller's list of small records, so that a log of years holds
// memory by its radios, never by its lines. Looking a radio up is most of the
// work of reading a log of many lines.
#ifndef SERVICELOG_RADIO_INDEX_H
#define SERVICELOG_RADIO_INDEX_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class RadioIndex {
public:
    // The place of the radio of that serial and model; a new one (the next
    // place, size() - 1 after the call) when the index has none.
    size_t place_of(std::string_view serial, std::string_view model);
    size_t size() const { return keys_.size(); }

private:
    struct Key {
        std::string serial, model;
    };
    void rehash();
    std::vector<Key> keys_;  // in the order of their first lines
    // Open addressing: slot -> place + 1 (0: empty).
    std::vector<uint32_t> slots_ = std::vector<uint32_t>(1024, 0);
};

#endif
