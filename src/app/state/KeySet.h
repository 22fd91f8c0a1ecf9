#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>

namespace tarn {

// Object keys, folder prefixes or row keys (selections, keys known to exist): sets
// of up to a whole folder, so membership must stay cheap at 100,000 keys.
using KeySet = std::unordered_set<std::string>;

// A set told apart from another without a copy of it: its size and the sum of its
// keys' hashes. Taking it is one pass over the keys and no string each, where
// keeping a whole folder's selection to compare with would copy every key.
struct KeySetPrint {
    std::size_t size = 0;
    std::size_t hashSum = 0;
    bool operator==(const KeySetPrint&) const = default;
};

inline KeySetPrint printOf(const KeySet& keys) {
    KeySetPrint print{keys.size(), 0};
    const KeySet::hasher hash = keys.hash_function();
    for (const std::string& key : keys) print.hashSum += hash(key);
    return print;
}

}  // namespace tarn
