/*
 * Turns one folder's listing and its upload and rename tasks into the compact rows of the object
 * table. build() first gathers what the tasks do to the listing: the surviving upload
 * placeholders, the entries replacing uploads hide, and the first rename of each source. It then
 * appends the parent row, the placeholders, the folders and the objects, and finally drops rows
 * whose key already appeared while keeping track of where the objects begin. extend() uses the
 * same task effects for entries a listing gained at its end, and drops placeholders whose tasks
 * already show. key(), listedKey() and hasKey() read a row's key back from the same inputs it was
 * built from.
 */
#include "ui/browser/BrowserRowBuilder.h"

#include "app/transfers/RenameRules.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace tarn::BrowserRowBuilder {
namespace {

constexpr std::string_view kParentKey = "..";
// A placeholder's key is this prefix followed by its task ID text. That key shares one key space
// with listed keys, and its hashOf() is the row's keyHash.
constexpr std::string_view kPlaceholderPrefix = "upload:";

std::string placeholderKeyOf(const Uuid& id)
{
    return std::string(kPlaceholderPrefix) + id.toString();
}

BrowserRow parentRow()
{
    BrowserRow row;
    row.kind = BrowserRow::Kind::parent;
    row.keyHash = hashOf(kParentKey);
    return row;
}

// taskCompleted is part of the reload signature, so a task finishing changes sameSignature() but
// not sameRow().
BrowserRow placeholderRow(const TransferTask& task)
{
    BrowserRow row;
    row.kind = BrowserRow::Kind::uploading;
    row.setTaskID(task.id);
    row.taskCompleted = task.completedAt.has_value();
    row.keyHash = hashOf(placeholderKeyOf(task.id));
    return row;
}

// The position is narrowed to 32 bits. It is an index into the prefixes or into the objects,
// depending on kind.
BrowserRow listedRow(BrowserRow::Kind kind, std::size_t position, std::string_view key)
{
    BrowserRow row;
    row.kind = kind;
    row.position = static_cast<std::uint32_t>(position);
    row.keyHash = hashOf(key);
    return row;
}

// Whether the rename `candidate` takes over what `identity` names: a folder task
// only with a folder rename of that folder, a file task only with a file rename.
bool continues(const TransferTask& candidate, const std::string& identity)
{
    // A task without a rename spec never continues a chain.
    const RenameSpec* rename = candidate.spec.rename();
    if (rename == nullptr) {
        return false;
    }
    if (candidate.isFolder) {
        // The source is reduced to its folder prefix so that it matches the form
        // renameDestIdentity() gives for a folder.
        return rename->isFolder && RenameRules::folderPrefix(rename->source) == identity;
    }
    return !rename->isFolder && rename->source == identity;
}

// The first rename that continues a finished upload: a rename of what the upload
// made, queued at or after the moment the upload finished.
const TransferTask* renameAfterUpload(const TransferTask& upload, std::span<const TransferTask* const> renames)
{
    // Without a real key the upload made nothing that could have been renamed since.
    const std::optional<std::string> made = upload.placeholderRealKey();
    if (!made) {
        return nullptr;
    }
    // Only renames queued at or after this moment count; the creation time is used when there is
    // no finish time. A rename of the same key queued before a re-upload finished is therefore
    // ignored.
    const TimePoint since = upload.finishedAt.value_or(upload.createdAt);
    for (const TransferTask* candidate : renames) {
        const RenameSpec* rename = candidate->spec.rename();
        if (rename == nullptr) {
            continue;
        }
        const bool sameSource = rename->isFolder ? RenameRules::folderPrefix(rename->source) == *made : rename->source == *made;
        if (sameSource && candidate->createdAt >= since) {
            return candidate;
        }
    }
    return nullptr;
}

struct UploadCandidate {
    const TransferTask* upload;
    const TransferTask* shown;
    std::string displayKey;
};

// Step 2 and 3 of the build: each upload with what it shows, one per display key
// (the newest; the first of equally new ones), in queue order.
std::vector<UploadCandidate> survivingUploads(const BrowserRowInputs& inputs)
{
    std::vector<UploadCandidate> candidates;
    candidates.reserve(inputs.uploads.size());
    for (const TransferTask* upload : inputs.uploads) {
        // An upload without a real key is keyed by its own ID text, so it cannot share a display
        // key with another upload.
        const std::string realKey = upload->placeholderRealKey().value_or(upload->id.toString());
        UploadCandidate candidate{upload, upload, realKey};
        // Only a succeeded upload hands its row on to a rename. For example, an upload of "a.txt"
        // that was renamed to "b.txt" and then to "c.txt" shows the second rename, under display
        // key "c.txt".
        if (upload->state == TransferState::succeeded) {
            if (const TransferTask* rename = renameAfterUpload(*upload, inputs.renames)) {
                candidate.shown = terminalRename(*rename, inputs.renames);
                candidate.displayKey = renameDestIdentity(*candidate.shown).value_or(realKey);
            }
        }
        candidates.push_back(std::move(candidate));
    }
    if (candidates.size() < 2) {
        return candidates;
    }
    // The map holds string_views into the candidates' displayKey strings, which stay in place
    // because candidates is not resized from here on.
    std::unordered_map<std::string_view, std::size_t> newest;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto [kept, inserted] = newest.try_emplace(candidates[i].displayKey, i);
        // Only a strictly newer upload takes the slot, so among equally new ones the first in
        // queue order stays.
        if (!inserted && candidates[i].upload->createdAt > candidates[kept->second].upload->createdAt) {
            kept->second = i;
        }
    }
    std::vector<UploadCandidate> survivors;
    survivors.reserve(newest.size());
    // This second pass goes in queue order, so the survivors keep it.
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (newest.at(candidates[i].displayKey) == i) {
            survivors.push_back(candidates[i]);
        }
    }
    return survivors;
}

// The first rename of each source, separately for folder renames (by prefix) and
// object renames (by key).
struct RenamesBySource {
    std::unordered_map<std::string, const TransferTask*> folders;
    std::unordered_map<std::string, const TransferTask*> objects;
};

// try_emplace leaves the first entry in place, so each source maps to its first rename in queue
// order.
RenamesBySource renamesBySource(std::span<const TransferTask* const> renames)
{
    RenamesBySource result;
    for (const TransferTask* task : renames) {
        const RenameSpec* rename = task->spec.rename();
        if (rename == nullptr) {
            continue;
        }
        if (rename->isFolder) {
            result.folders.try_emplace(RenameRules::folderPrefix(rename->source), task);
        } else {
            result.objects.try_emplace(rename->source, task);
        }
    }
    return result;
}

// Different hashes never share a key. Equal hashes are confirmed: two placeholders compare their
// task numbers, which setTaskID() makes one per ID. A placeholder against a listed row compares
// built strings, and two listed rows compare views without a copy.
bool sameKey(const BrowserRow& a, const BrowserRow& b, const BrowserRowInputs& inputs)
{
    if (a.keyHash != b.keyHash) {
        return false;
    }
    const bool aPlaceholder = a.kind == BrowserRow::Kind::uploading;
    const bool bPlaceholder = b.kind == BrowserRow::Kind::uploading;
    if (aPlaceholder && bPlaceholder) {
        return a.position == b.position;
    }
    if (aPlaceholder || bPlaceholder) {
        return key(a, inputs) == key(b, inputs);
    }
    return listedKey(a, inputs) == listedKey(b, inputs);
}

// Keeps the first row of every key, in place. An open-addressing table of row
// positions keyed by the rows' hashes: no allocation per row, and a key string is
// compared only when two hashes meet.
void removeRepeatedKeys(std::vector<BrowserRow>& rows, const BrowserRowInputs& inputs, std::size_t& boundary)
{
    // Fewer than two rows cannot repeat a key.
    if (rows.size() < 2) {
        return;
    }
    std::size_t keptBeforeBoundary = 0;
    // The capacity is a power of two and at least twice the row count, for example 5 rows give
    // bit_ceil(10) = 16. The mask then acts as a modulo, and the table is never more than half
    // full, so each probe reaches an empty slot.
    const std::size_t capacity = std::bit_ceil(rows.size() * 2);
    std::vector<std::uint32_t> positions(capacity, 0);  // kept position + 1; 0 is empty
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Linear probing starts at the hash's slot and stops at the first empty slot or at a row
        // with the same key.
        std::size_t slot = rows[i].keyHash & (capacity - 1);
        bool repeated = false;
        while (positions[slot] != 0) {
            if (sameKey(rows[positions[slot] - 1], rows[i], inputs)) {
                repeated = true;
                break;
            }
            slot = (slot + 1) & (capacity - 1);
        }
        if (repeated) {
            continue;
        }
        if (kept != i) {
            // kept never exceeds i, so the compaction overwrites only rows already read. The
            // stored positions point at compacted slots, which hold kept rows.
            rows[kept] = rows[i];
        }
        // The rows kept before the old boundary give the new index of the first object row.
        if (i < boundary) {
            ++keptBeforeBoundary;
        }
        positions[slot] = static_cast<std::uint32_t>(kept + 1);
        ++kept;
    }
    rows.resize(kept);
    boundary = keptBeforeBoundary;
}

// What the tasks make of the listing: the uploads' rows (appended by taskEffects
// when asked), the entries replacing uploads hide, and the entries being renamed.
struct TaskEffects {
    // These sets hold the real keys of replacing uploads; the listing's entries of those keys are
    // left out.
    std::unordered_set<std::string> hiddenFolders;
    std::unordered_set<std::string> hiddenObjects;
    RenamesBySource renamed;
    std::span<const TransferTask* const> renames;
};

TaskEffects taskEffects(const BrowserRowInputs& inputs, std::vector<BrowserRow>* uploadRows)
{
    TaskEffects effects;
    effects.renames = inputs.renames;
    // extend() passes no vector: it needs only the hidden and renamed entries, not the
    // placeholders again.
    for (const UploadCandidate& candidate : survivingUploads(inputs)) {
        if (uploadRows != nullptr) {
            // The row shows candidate.shown, which is the last rename of the chain when a finished
            // upload was renamed.
            uploadRows->push_back(placeholderRow(*candidate.shown));
        }
        // A replacing upload's row stands in for the folder or object it overwrites.
        const UploadSpec* upload = candidate.upload->spec.upload();
        // What is hidden is the upload's own real key, not its display key.
        if (upload != nullptr && upload->conflictMode == UploadConflictMode::replace) {
            if (std::optional<std::string> replaced = candidate.upload->placeholderRealKey()) {
                (candidate.upload->isFolder ? effects.hiddenFolders : effects.hiddenObjects)
                    .insert(std::move(*replaced));
            }
        }
    }
    effects.renamed = renamesBySource(inputs.renames);
    return effects;
}

void appendFolderRows(std::vector<BrowserRow>& rows, const BrowserRowInputs& inputs, const TaskEffects& effects,
                      std::size_t first, std::size_t end)
{
    for (std::size_t i = first; i < std::min(end, inputs.prefixes.size()); ++i) {
        const std::string& prefix = inputs.prefixes[i].prefix;
        // The empty() test avoids hashing the prefix when no upload hides a folder.
        if (!effects.hiddenFolders.empty() && effects.hiddenFolders.contains(prefix)) {
            continue;
        }
        if (!effects.renamed.folders.empty()) {
            if (const auto rename = effects.renamed.folders.find(prefix); rename != effects.renamed.folders.end()) {
                // A folder being renamed shows as the last task of its rename chain in place of
                // its listing row.
                rows.push_back(placeholderRow(*terminalRename(*rename->second, effects.renames)));
                continue;
            }
        }
        rows.push_back(listedRow(BrowserRow::Kind::folder, i, prefix));
    }
}

void appendObjectRows(std::vector<BrowserRow>& rows, const BrowserRowInputs& inputs, const TaskEffects& effects,
                      std::size_t first, std::size_t end)
{
    // When no task touches an object, no object key is copied into a string.
    const bool tasksTouchObjects = !effects.hiddenObjects.empty() || !effects.renamed.objects.empty();
    std::string owned;
    inputs.objects.forEachIn(first, end, [&](std::size_t i, const auto& block, std::size_t index) {
        const std::string_view key = block.key(index);
        // The folder's own marker object and the markers of folders below are no rows.
        if (key == inputs.currentPrefix || key.ends_with('/')) {
            return;
        }
        if (tasksTouchObjects) {
            // The set and map are keyed by std::string, so the key is copied once into a buffer
            // that is reused from call to call.
            owned.assign(key);
            if (effects.hiddenObjects.contains(owned)) {
                return;
            }
            if (const auto rename = effects.renamed.objects.find(owned); rename != effects.renamed.objects.end()) {
                rows.push_back(placeholderRow(*terminalRename(*rename->second, effects.renames)));
                return;
            }
        }
        rows.push_back(listedRow(BrowserRow::Kind::object, i, key));
    });
}

}  // namespace

std::size_t hashOf(std::string_view key)
{
    return std::hash<std::string_view>{}(key);
}

std::optional<std::string> renameDestIdentity(const TransferTask& task)
{
    if (!task.isFolder) {
        return task.placeholderRealKey();
    }
    const RenameSpec* rename = task.spec.rename();
    if (rename == nullptr || !rename->isFolder) {
        return std::nullopt;
    }
    return RenameRules::folderPrefix(rename->destination);
}

// The starting task counts as seen, so the chain cannot lead back to it.
const TransferTask* terminalRename(const TransferTask& task, std::span<const TransferTask* const> renames)
{
    // The seen set ends the walk on a cycle (a renamed to b, then b back to a).
    std::unordered_set<Uuid> visited{task.id};
    const TransferTask* current = &task;
    while (true) {
        // The walk stops when the current task leaves no key behind or no unseen rename continues
        // it. Each step adds one ID to visited, so there are at most as many steps as renames.
        const std::optional<std::string> identity = renameDestIdentity(*current);
        if (!identity) {
            return current;
        }
        const TransferTask* next = nullptr;
        // The first continuing rename in queue order is taken.
        for (const TransferTask* candidate : renames) {
            if (!visited.contains(candidate->id) && continues(*candidate, *identity)) {
                next = candidate;
                break;
            }
        }
        if (next == nullptr) {
            return current;
        }
        visited.insert(next->id);
        current = next;
    }
}

std::vector<BrowserRow> build(const BrowserRowInputs& inputs, std::size_t* objectsStart)
{
    std::vector<BrowserRow> rows;
    // The reserve covers the most rows possible: the parent, one per upload, and every prefix and
    // object. Filtering and de-duplication only shrink this.
    rows.reserve(1 + inputs.uploads.size() + inputs.prefixes.size() + inputs.objects.size());
    // The root has an empty prefix and no parent row.
    if (!inputs.currentPrefix.empty()) {
        rows.push_back(parentRow());
    }
    // The placeholders are appended right after the parent row.
    const TaskEffects effects = taskEffects(inputs, &rows);
    appendFolderRows(rows, inputs, effects, 0, inputs.prefixes.size());
    // start is where the object rows begin; removeRepeatedKeys() moves it to that row's index
    // after compaction.
    std::size_t start = rows.size();
    appendObjectRows(rows, inputs, effects, 0, inputs.objects.size());
    // Repeats arise, for example, when a finished upload and a listed object being renamed end in
    // the same rename task. The first row wins, so placeholders come before listing rows.
    removeRepeatedKeys(rows, inputs, start);
    if (objectsStart != nullptr) {
        *objectsStart = start;
    }
    return rows;
}

Extension extend(const BrowserRowInputs& inputs, std::size_t firstPrefix, std::size_t firstObject,
                 const std::unordered_set<Uuid>& shownTasks, std::size_t endPrefix, std::size_t endObject)
{
    const TaskEffects effects = taskEffects(inputs, nullptr);
    Extension extension;
    // Clamping keeps both the reserve and the loops within the listing.
    endPrefix = std::min(endPrefix, inputs.prefixes.size());
    endObject = std::min(endObject, inputs.objects.size());
    // Many pages at a time while the view goes to the end: made once, not grown.
    extension.folders.reserve(endPrefix - std::min(firstPrefix, endPrefix));
    extension.objects.reserve(endObject - std::min(firstObject, endObject));
    appendFolderRows(extension.folders, inputs, effects, firstPrefix, endPrefix);
    appendObjectRows(extension.objects, inputs, effects, firstObject, endObject);
    // A new entry being renamed may end in a task that a row shows already.
    std::unordered_set<Uuid> shown = shownTasks;
    for (std::vector<BrowserRow>* rows : {&extension.folders, &extension.objects}) {
        std::erase_if(*rows, [&](const BrowserRow& row) {
            // insert() fails when the task already shows, and that row is erased.
            return row.kind == BrowserRow::Kind::uploading && !shown.insert(row.taskID()).second;
        });
    }
    return extension;
}

std::string_view listedKey(const BrowserRow& row, const BrowserRowInputs& inputs)
{
    switch (row.kind) {
    case BrowserRow::Kind::folder:
        // A position past the listing gives an empty key instead of a read out of range.
        return row.position < inputs.prefixes.size() ? std::string_view(inputs.prefixes[row.position].prefix)
                                                     : std::string_view();
    case BrowserRow::Kind::object:
        return row.position < inputs.objects.size() ? inputs.objects.key(row.position) : std::string_view();
    case BrowserRow::Kind::parent:
        return kParentKey;
    case BrowserRow::Kind::uploading:
        // A placeholder has no listed key; key() builds it from the task ID.
        break;
    }
    return {};
}

std::string key(const BrowserRow& row, const BrowserRowInputs& inputs)
{
    if (row.kind == BrowserRow::Kind::uploading) {
        return placeholderKeyOf(row.taskID());
    }
    return std::string(listedKey(row, inputs));
}

bool hasKey(const BrowserRow& row, std::string_view key, std::size_t keyHash, const BrowserRowInputs& inputs)
{
    // Comparing hashes first skips building strings for almost every row.
    if (row.keyHash != keyHash) {
        return false;
    }
    if (row.kind == BrowserRow::Kind::uploading) {
        return placeholderKeyOf(row.taskID()) == key;
    }
    return listedKey(row, inputs) == key;
}

}  // namespace tarn::BrowserRowBuilder
