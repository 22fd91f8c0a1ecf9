#include "app/state/ListingIndex.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <functional>
#include <limits>
#include <utility>

namespace tarn {

namespace {

using Hash = std::uint32_t;

Hash hashOf(std::string_view key) {
    const std::size_t hash = std::hash<std::string_view>{}(key);
    return static_cast<Hash>(hash ^ (hash >> 32));
}

// Whether the keys run strictly upwards, each after `before` when there is one.
bool ascending(ListedKeys keys, std::optional<std::string_view> before) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::string_view key = keys[i];
        if (before && !(*before < key)) return false;
        before = key;
    }
    return true;
}

}  // namespace

// One immutable table once made: the slots of the keys of some positions.
class ListingIndex::Table {
public:
    // Room for `entries` keys, the table at most half full.
    explicit Table(std::size_t entries) : m_slots(std::bit_ceil(std::max<std::size_t>(16, entries * 2))) {}

    std::size_t count() const { return m_count; }

    // The position of `key` here, reading keys through `keyAt(position)`.
    template <class KeyAt>
    std::optional<std::size_t> find(Hash hash, std::string_view key, const KeyAt& keyAt) const {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = m_slots[i];
            if (slot.position == none) return std::nullopt;
            if (slot.hash == hash && keyAt(slot.position) == key) return slot.position;
        }
    }

    // Records a position whose key the table does not hold yet.
    void insert(Hash hash, std::size_t position) {
        assert(position < none && (m_count + 1) * 2 <= m_slots.size());
        const std::size_t mask = m_slots.size() - 1;
        std::size_t i = hash & mask;
        while (m_slots[i].position != none) i = (i + 1) & mask;
        m_slots[i] = {hash, static_cast<std::uint32_t>(position)};
        ++m_count;
    }

    // Both tables' keys in one: they never share a key, so no key is read.
    static std::shared_ptr<const Table> joined(const Table& a, const Table& b) {
        auto table = std::make_shared<Table>(a.m_count + b.m_count);
        for (const Table* part : {&a, &b}) {
            for (const Slot& slot : part->m_slots) {
                if (slot.position != none) table->insert(slot.hash, slot.position);
            }
        }
        return table;
    }

private:
    static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    struct Slot {
        Hash hash = 0;
        std::uint32_t position = none;
    };

    std::vector<Slot> m_slots;  // a power of two in size
    std::size_t m_count = 0;
};

ListingIndex ListingIndex::of(ListedKeys entries) {
    ListingIndex index;
    index.m_size = entries.size();
    if (ascending(entries, std::nullopt)) return index;
    auto table = std::make_shared<Table>(entries.size());
    for (std::size_t position = 0; position < entries.size(); ++position) {
        const std::string_view key = entries[position];
        const Hash hash = hashOf(key);
        if (table->find(hash, key, [&entries](std::size_t at) { return entries[at]; })) {
            index.m_repeats = true;
        } else {
            table->insert(hash, position);
        }
    }
    index.m_tables.push_back(std::move(table));
    return index;
}

ListingIndex ListingIndex::hashedOrdered(ListedKeys listed) {
    ListingIndex index;
    index.m_size = listed.size();
    if (listed.empty()) return index;
    auto table = std::make_shared<Table>(listed.size());
    for (std::size_t position = 0; position < listed.size(); ++position) table->insert(hashOf(listed[position]), position);
    index.m_tables.push_back(std::move(table));
    return index;
}

ListingIndex::Merged ListingIndex::merged(ListedKeys listed, ListedKeys page) const {
    assert(listed.size() >= m_size);
    if (isOrdered()) {
        const std::optional<std::string_view> last =
            m_size > 0 ? std::optional<std::string_view>(listed[m_size - 1]) : std::nullopt;
        if (ascending(page, last)) {
            // The page goes on where the listing ended, as a server that pages in key
            // order sends it: new as a whole.
            Merged result{std::vector<std::size_t>(page.size()), *this};
            for (std::size_t i = 0; i < page.size(); ++i) result.added[i] = i;
            result.index.m_size = m_size + page.size();
            return result;
        }
        // Out of order: from now on this listing's keys are found through tables.
        if (m_size > 0) return hashedOrdered(listed).merged(listed, page);
    }

    Merged result{{}, *this};
    if (page.empty()) return result;
    const std::size_t base = m_size;
    std::vector<std::size_t>& added = result.added;
    added.reserve(page.size());
    auto table = std::make_shared<Table>(page.size());
    const auto addedKey = [&page, &added, base](std::size_t position) { return page[added[position - base]]; };
    for (std::size_t i = 0; i < page.size(); ++i) {
        const std::string_view key = page[i];
        const Hash hash = hashOf(key);
        const bool known = std::any_of(m_tables.begin(), m_tables.end(), [&](const std::shared_ptr<const Table>& old) {
            return old->find(hash, key, [&listed](std::size_t at) { return listed[at]; }).has_value();
        });
        if (known || table->find(hash, key, addedKey)) continue;
        table->insert(hash, base + added.size());
        added.push_back(i);
    }
    if (added.empty()) return result;

    // Each table stays more than twice the size of the next: a page's table joins the
    // last ones until it is that much smaller than the one before it.
    std::vector<std::shared_ptr<const Table>>& tables = result.index.m_tables;
    tables.push_back(std::move(table));
    while (tables.size() >= 2 && tables[tables.size() - 2]->count() <= 2 * tables.back()->count()) {
        std::shared_ptr<const Table> joined = Table::joined(*tables[tables.size() - 2], *tables.back());
        tables.pop_back();
        tables.back() = std::move(joined);
    }
    result.index.m_size = base + added.size();
    return result;
}

std::optional<std::size_t> ListingIndex::find(std::string_view key, ListedKeys listed) const {
    if (isOrdered()) {
        std::size_t low = 0;
        std::size_t high = std::min(m_size, listed.size());
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (listed[middle] < key) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        if (low < std::min(m_size, listed.size()) && listed[low] == key) return low;
        return std::nullopt;
    }
    const Hash hash = hashOf(key);
    for (const std::shared_ptr<const Table>& table : m_tables) {
        if (std::optional<std::size_t> position = table->find(hash, key, [&listed](std::size_t at) { return listed[at]; })) {
            return position;
        }
    }
    return std::nullopt;
}

std::size_t ListingIndex::lookupCost() const {
    return isOrdered() ? static_cast<std::size_t>(std::bit_width(m_size)) : m_tables.size() + 1;
}

}  // namespace tarn
