#pragma once

#include <cstddef>
#include <string_view>
#include <type_traits>

namespace tarn {

// The keys of a listing by position, however the listing keeps its entries (packed
// objects, folder prefixes in chunks, a plain vector): what an index reads. Made
// from anything with size() and key(position); it must not outlive what it reads,
// nor see it change, as a span.
class ListedKeys {
public:
    ListedKeys() = default;
    template <class Listing>
        requires(!std::is_same_v<Listing, ListedKeys>)
    ListedKeys(const Listing& listing)  // NOLINT: converts as a span does
        : m_listing(&listing), m_size(listing.size()), m_read(&read<Listing>) {}

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    std::string_view operator[](std::size_t position) const { return m_read(m_listing, position); }

private:
    template <class Listing>
    static std::string_view read(const void* listing, std::size_t position) {
        return static_cast<const Listing*>(listing)->key(position);
    }

    const void* m_listing = nullptr;
    std::size_t m_size = 0;
    std::string_view (*m_read)(const void*, std::size_t) = nullptr;
};

}  // namespace tarn
