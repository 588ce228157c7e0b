#include "servicelog/radio_index.h"

namespace {

constexpr char KEY_GAP = '\t';  // never in a field: serial and model stay apart in the hash

uint64_t hash_of(std::string_view serial, std::string_view model)
{
    uint64_t h = 1469598103934665603ULL;  // FNV-1a
    for (const char c : serial) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    h = (h ^ static_cast<unsigned char>(KEY_GAP)) * 1099511628211ULL;
    for (const char c : model) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return h ^ (h >> 29);
}

}  // namespace

size_t RadioIndex::place_of(std::string_view serial, std::string_view model)
{
    const size_t mask = slots_.size() - 1;
    for (size_t s = hash_of(serial, model) & mask;; s = (s + 1) & mask) {
        if (slots_[s] == 0) {
            keys_.push_back(Key{std::string(serial), std::string(model)});
            slots_[s] = static_cast<uint32_t>(keys_.size());
            if (keys_.size() * 2 > slots_.size()) rehash();
            return keys_.size() - 1;
        }
        const Key &k = keys_[slots_[s] - 1];
        if (k.serial == serial && k.model == model) return slots_[s] - 1;
    }
}

void RadioIndex::rehash()
{
    slots_.assign(slots_.size() * 2, 0);
    const size_t mask = slots_.size() - 1;
    for (size_t i = 0; i < keys_.size(); ++i) {
        size_t s = hash_of(keys_[i].serial, keys_[i].model) & mask;
        while (slots_[s] != 0) s = (s + 1) & mask;
        slots_[s] = static_cast<uint32_t>(i + 1);
    }
}
