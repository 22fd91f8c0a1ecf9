#include "app/state/ObjectList.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

#include <sys/mman.h>

namespace tarn {

namespace {

// How an ETag is kept: an MD5 in lower-case hex, as listings give it (the listing's
// reader takes its quotes off; a HEAD's has them), as its 16 bytes, with a part count
// after them for a multipart upload's "…-N"; anything else as written.
enum ETagForm : unsigned char { noETag, md5, md5Parts, quotedMd5, quotedMd5Parts, eTagText };
// How a storage class is kept: none, its text, or 1 + its number in the block's table.
constexpr unsigned char noClass = 0;
constexpr unsigned char classText = 255;
constexpr std::size_t maxClassNumbers = classText - 1;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// An ETag as an MD5's 16 bytes, with its part count ("…-N") and whether it was
// quoted; none for any other ETag, which is then kept as written.
struct PackedETag {
    unsigned char digest[16];
    std::uint32_t parts = 0;
    bool multipart = false;
    bool quoted = false;
};

std::optional<PackedETag> packedETag(std::string_view eTag) {
    PackedETag packed;
    if (eTag.size() >= 2 && eTag.front() == '"' && eTag.back() == '"') {
        packed.quoted = true;
        eTag = eTag.substr(1, eTag.size() - 2);
    }
    if (eTag.size() < 32) return std::nullopt;
    for (std::size_t i = 0; i < 16; ++i) {
        const int high = hexDigit(eTag[2 * i]);
        const int low = hexDigit(eTag[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        packed.digest[i] = static_cast<unsigned char>(high * 16 + low);
    }
    const std::string_view rest = eTag.substr(32);
    packed.multipart = !rest.empty();
    if (!packed.multipart) return packed;
    // "-N", N written as a number writes it: no sign, no leading zero.
    if (rest.size() < 2 || rest.size() > 11 || rest[0] != '-' || rest[1] == '0') return std::nullopt;
    std::uint64_t count = 0;
    for (const char c : rest.substr(1)) {
        if (c < '0' || c > '9') return std::nullopt;
        count = count * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (count > UINT32_MAX) return std::nullopt;
    packed.parts = static_cast<std::uint32_t>(count);
    return packed;
}

// Writes a block's text into room measured for it beforehand.
class TextWriter {
public:
    TextWriter(char* start, std::size_t room) : m_start(start), m_at(start), m_end(start + room) {}

    void put(std::string_view bytes) {
        claim(bytes.size());
        if (!bytes.empty()) std::memcpy(m_at, bytes.data(), bytes.size());
        m_at += bytes.size();
    }
    void put(unsigned char byte) {
        claim(1);
        *m_at++ = static_cast<char>(byte);
    }
    void putNumber(std::uint32_t value) {
        claim(sizeof value);
        std::memcpy(m_at, &value, sizeof value);
        m_at += sizeof value;
    }
    void putText(std::string_view value) {
        putNumber(static_cast<std::uint32_t>(value.size()));
        put(value);
    }
    std::size_t written() const { return static_cast<std::size_t>(m_at - m_start); }

private:
    void claim(std::size_t bytes) const {
        if (bytes > static_cast<std::size_t>(m_end - m_at)) throw std::logic_error("packed text outgrew its room");
    }

    char* m_start;
    char* m_at;
    char* m_end;
};

// Memory of its own, taken from the system whole and given back whole, where nothing
// but packed blocks is kept.
class Region {
public:
    explicit Region(std::size_t bytes) : m_bytes(bytes) {
        void* at = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED) throw std::bad_alloc();
        m_base = static_cast<std::byte*>(at);
    }
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;
    ~Region() { ::munmap(m_base, m_bytes); }

    std::byte* base() const { return m_base; }
    std::size_t bytes() const { return m_bytes; }

private:
    std::byte* m_base = nullptr;
    std::size_t m_bytes = 0;
};

// Where a thread packs its blocks, one after another, a region at a time. Only the
// thread that owns it takes from it, so the room is counted without a lock; the
// region itself is let go wherever its last block is.
class PackingSpace {
public:
    struct Room {
        std::shared_ptr<Region> region;
        std::byte* at = nullptr;
    };

    // Room for `bytes`, at a multiple of 8.
    Room take(std::size_t bytes) {
        bytes = roundedUp(bytes, alignment);
        // A block too large to share a region well (a whole listing packed at once)
        // has one of its own.
        if (bytes > regionBytes / 4) {
            auto own = std::make_shared<Region>(roundedUp(bytes, pageBytes));
            return {own, own->base()};
        }
        // No block left in the region: its pages, already touched, are filled again
        // rather than new ones. Only blocks and this space hold it, and a block goes
        // after its last reader; the fence orders its readers' reads before the writes.
        if (m_region && m_region.use_count() == 1) {
            std::atomic_thread_fence(std::memory_order_acquire);
            m_used = 0;
        }
        if (!m_region || m_region->bytes() - m_used < bytes) {
            m_region = std::make_shared<Region>(regionBytes);
            m_used = 0;
        }
        Room room{m_region, m_region->base() + m_used};
        m_used += bytes;
        m_last = room.at;
        return room;
    }

    // The room last taken needed only `bytes`: what is left of it is taken next.
    void keepOnly(const Room& room, std::size_t bytes) {
        if (room.region != m_region || room.at != m_last) return;
        m_used = static_cast<std::size_t>(room.at - m_region->base()) + roundedUp(bytes, alignment);
    }

private:
    static constexpr std::size_t regionBytes = std::size_t{4} << 20;
    static constexpr std::size_t pageBytes = 4096;
    static constexpr std::size_t alignment = 8;

    static std::size_t roundedUp(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

    std::shared_ptr<Region> m_region;
    std::size_t m_used = 0;
    std::byte* m_last = nullptr;
};

PackingSpace& packingSpace() {
    thread_local PackingSpace space;
    return space;
}

std::uint32_t takeNumber(const char*& at) {
    std::uint32_t value = 0;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
}


std::string takeText(const char*& at) {
    const std::uint32_t length = takeNumber(at);
    std::string value(at, length);
    at += length;
    return value;
}

// The bytes an object takes in a block's text.
std::size_t textBytes(const ObjectItem& item) {
    std::size_t bytes = item.key.size() + 2;
    if (item.eTag) {
        const std::optional<PackedETag> packed = packedETag(*item.eTag);
        bytes += packed ? 16 + (packed->multipart ? 4 : 0) : 4 + item.eTag->size();
    }
    if (item.storageClass) bytes += 4 + item.storageClass->size();  // at most
    return bytes;
}

}  // namespace

ObjectList::BlockPointer ObjectList::Block::pack(std::span<const ObjectItem> objects) {
    std::shared_ptr<Block> block(new Block());
    if (objects.empty()) return block;
    static_assert(sizeof(Record) % 8 == 0 && alignof(Record) <= 8);
    const std::size_t recordBytes = objects.size() * sizeof(Record);
    std::size_t room = 0;
    for (const ObjectItem& item : objects) room += textBytes(item);
    const PackingSpace::Room taken = packingSpace().take(recordBytes + room);
    auto* records = reinterpret_cast<Record*>(taken.at);
    char* textStart = reinterpret_cast<char*>(taken.at + recordBytes);
    TextWriter text(textStart, room);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const ObjectItem& item = objects[i];
        Record record;
        record.text = static_cast<std::uint32_t>(text.written());
        record.keyLength = static_cast<std::uint32_t>(item.key.size());
        record.size = item.size;
        record.modified = item.lastModified ? item.lastModified->time_since_epoch().count() : noDate;
        text.put(item.key);

        const std::optional<PackedETag> packed = item.eTag ? packedETag(*item.eTag) : std::nullopt;
        if (!item.eTag) {
            text.put(noETag);
        } else if (packed) {
            const ETagForm form = packed->quoted ? (packed->multipart ? quotedMd5Parts : quotedMd5)
                                                 : (packed->multipart ? md5Parts : md5);
            text.put(form);
            text.put(std::string_view(reinterpret_cast<const char*>(packed->digest), 16));
            if (packed->multipart) text.putNumber(packed->parts);
        } else {
            text.put(eTagText);
            text.putText(*item.eTag);
        }

        if (!item.storageClass) {
            text.put(noClass);
        } else {
            std::vector<std::string>& classes = block->m_storageClasses;
            auto known = std::find(classes.begin(), classes.end(), *item.storageClass);
            if (known == classes.end() && classes.size() < maxClassNumbers) {
                classes.push_back(*item.storageClass);
                known = std::prev(classes.end());
            }
            if (known != classes.end()) {
                text.put(static_cast<unsigned char>(1 + (known - classes.begin())));
            } else {
                text.put(classText);
                text.putText(*item.storageClass);
            }
        }
        std::construct_at(records + i, record);
    }
    packingSpace().keepOnly(taken, recordBytes + text.written());
    block->m_storage = taken.region;
    block->m_records = records;
    block->m_size = objects.size();
    block->m_text = textStart;
    block->m_textBytes = text.written();
    return block;
}

ObjectList::BlockPointer ObjectList::Block::subset(std::span<const std::size_t> positions) const {
    std::vector<ObjectItem> objects;
    objects.reserve(positions.size());
    for (const std::size_t position : positions) objects.push_back(item(position));
    return pack(objects);
}

const char* ObjectList::Block::afterKey(std::size_t index) const {
    const Record& record = m_records[index];
    return m_text + record.text + record.keyLength;
}

std::optional<TimePoint> ObjectList::Block::lastModified(std::size_t index) const {
    const std::int64_t ticks = m_records[index].modified;
    if (ticks == noDate) return std::nullopt;
    return TimePoint(TimePoint::duration(ticks));
}

std::optional<std::string> ObjectList::Block::eTag(std::size_t index) const {
    const char* at = afterKey(index);
    const auto form = static_cast<unsigned char>(*at++);
    if (form == eTagText) return takeText(at);
    if (form == noETag) return std::nullopt;
    static constexpr char digits[] = "0123456789abcdef";
    std::string eTag;
    eTag.reserve(46);
    const bool quoted = form == quotedMd5 || form == quotedMd5Parts;
    if (quoted) eTag.push_back('"');
    for (std::size_t i = 0; i < 16; ++i) {
        const auto byte = static_cast<unsigned char>(at[i]);
        eTag.push_back(digits[byte >> 4]);
        eTag.push_back(digits[byte & 15]);
    }
    if (form == md5Parts || form == quotedMd5Parts) {
        at += 16;
        eTag += "-" + std::to_string(takeNumber(at));
    }
    if (quoted) eTag.push_back('"');
    return eTag;
}

std::optional<std::string> ObjectList::Block::storageClass(std::size_t index) const {
    const char* at = afterKey(index);
    switch (static_cast<unsigned char>(*at++)) {
    case md5:
    case quotedMd5:
        at += 16;
        break;
    case md5Parts:
    case quotedMd5Parts:
        at += 20;
        break;
    case eTagText:
        at += takeNumber(at);
        break;
    default:
        break;
    }
    const auto form = static_cast<unsigned char>(*at++);
    if (form == noClass) return std::nullopt;
    if (form == classText) return takeText(at);
    return m_storageClasses[form - 1u];
}

ObjectItem ObjectList::Block::item(std::size_t index) const {
    return {std::string(key(index)), sizeAt(index), lastModified(index), storageClass(index), eTag(index)};
}

std::size_t ObjectList::Block::bytes() const {
    std::size_t total = sizeof(Block) + m_size * sizeof(Record) + m_textBytes;
    for (const std::string& name : m_storageClasses) total += sizeof(std::string) + name.capacity();
    return total;
}

ObjectList::ObjectList(std::span<const ObjectItem> objects) { append(Block::pack(objects)); }

ObjectList::View ObjectList::view() const { return View(*this); }

ObjectItem ObjectList::operator[](std::size_t position) const { return view()[position]; }

std::string_view ObjectList::key(std::size_t position) const { return view().key(position); }

std::int64_t ObjectList::sizeAt(std::size_t position) const { return view().sizeAt(position); }

std::optional<TimePoint> ObjectList::lastModified(std::size_t position) const { return view().lastModified(position); }

std::optional<std::string> ObjectList::eTag(std::size_t position) const { return view().eTag(position); }

ObjectList::Iterator ObjectList::begin() const { return {this, 0}; }

ObjectList::Iterator ObjectList::end() const { return {this, m_size}; }

void ObjectList::append(BlockPointer block) {
    if (!block || block->size() == 0) return;
    const std::size_t count = block->size();
    m_blocks.push_back({std::move(block), m_size});
    m_size += count;
}

void ObjectList::clear() {
    m_blocks.clear();
    m_size = 0;
}

std::size_t ObjectList::bytes() const {
    std::size_t total = m_blocks.capacity() * sizeof(Placed);
    for (const Placed& placed : m_blocks) total += placed.block->bytes();
    return total;
}

ObjectList::View::Located ObjectList::View::locate(std::size_t position) const {
    // The last block that starts at or before the position.
    const Placed* found = std::upper_bound(m_blocks, m_blocks + m_blockCount, position,
                                           [](std::size_t at, const Placed& placed) { return at < placed.start; });
    --found;
    return {found->block.get(), position - found->start, static_cast<std::size_t>(found - m_blocks)};
}

std::int64_t ObjectList::View::sizeAt(std::size_t position) const {
    const Located located = locate(position);
    return located.block->sizeAt(located.index);
}

std::optional<TimePoint> ObjectList::View::lastModified(std::size_t position) const {
    const Located located = locate(position);
    return located.block->lastModified(located.index);
}

std::optional<std::string> ObjectList::View::eTag(std::size_t position) const {
    const Located located = locate(position);
    return located.block->eTag(located.index);
}

ObjectItem ObjectList::View::operator[](std::size_t position) const {
    const Located located = locate(position);
    return located.block->item(located.index);
}

ObjectList::Iterator::Iterator(const ObjectList* list, std::size_t position) : m_list(list), m_position(position) {
    if (position < list->m_size) {
        const View::Located located = list->view().locate(position);
        m_index = located.index;
        m_block = located.placed;
    }
}

ObjectItem ObjectList::Iterator::operator*() const { return m_list->m_blocks[m_block].block->item(m_index); }

ObjectList::Iterator& ObjectList::Iterator::operator++() {
    ++m_position;
    if (++m_index == m_list->m_blocks[m_block].block->size()) {
        ++m_block;
        m_index = 0;
    }
    return *this;
}

}  // namespace tarn
