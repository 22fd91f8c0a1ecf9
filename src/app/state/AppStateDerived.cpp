/*
 * Derives the read-only views the window asks AppState for: bucket configs built from storage
 * profiles plus per-bucket settings, the selected bucket, the selection resolved against the
 * loaded listing and against rows of the transfer queue, counts and byte sums for it, the delete
 * prompt text, favorites and the breadcrumb path. Most selection queries first compare
 * m_listingBucketID with m_selectedBucketID and answer empty when the listing shown belongs to
 * another bucket. selectedItems() gathers listed positions and queue rows in one value. The
 * object, folder, first-of and inspector getters are built on it, with listed entries before queue
 * rows.
 */
#include "app/state/AppState.h"

#include "app/state/Whitespace.h"
#include "app/text/L10n.h"
#include "app/transfers/TransferTask.h"
#include "core/config/BucketIdentity.h"
#include "core/values/SaturatingSum.h"

#include <algorithm>

namespace tarn {

namespace {

// Placeholder rows of the transfer queue belong to the bucket whose listing they
// join; two absent bucket IDs count as the same bucket.
bool sameBucket(const TransferTask& task, const std::optional<Uuid>& bucketID) { return task.bucketID == bucketID; }

// Linear search returning a copy of the first config with the ID, or nullopt; the favorites below
// use it to drop IDs that no configured bucket has any more.
std::optional<BucketConfig> bucketWithID(const std::vector<BucketConfig>& buckets, const Uuid& id) {
    const auto found = std::find_if(buckets.begin(), buckets.end(), [&](const BucketConfig& b) { return b.id == id; });
    return found == buckets.end() ? std::nullopt : std::optional(*found);
}

// Calls visit(position) for the listed entries whose keys are among `keys`, in
// listing order. A few keys (a selection of some rows) are looked up one by one, so
// that selecting a row of a folder of 100,000 does not read the whole folder; many
// keys are cheaper to check in one pass. A listing whose first page repeated a key is
// read in a pass too: every entry with a selected key counts, not only the first.
template <class Listing, class Visit>
void forEachListedWithKeys(const Listing& listed, const ListingIndex& index, const KeySet& keys, Visit&& visit) {
    if (keys.empty()) return;
    // The cost of looking every key up, weighed against the listing's length. For instance, if
    // lookupCost() were 20, three selected keys cost 60, far below a listing of 100,000, so the
    // lookups win; the same keys against a listing of 40 entries are read in a pass.
    const std::size_t lookupCost = keys.size() * index.lookupCost();
    // Lookups are used only when the index counts as many entries as the listing and holds no
    // repeated key; with repeats one lookup would return a single position where several entries
    // share the key.
    if (!index.hasRepeats() && index.size() == listed.size() && lookupCost < listed.size()) {
        std::vector<std::size_t> positions;
        positions.reserve(keys.size());
        for (const std::string& key : keys) {
            if (const std::optional<std::size_t> position = index.find(key, listed)) positions.push_back(*position);
        }
        // Keys come in set order, not listing order; sorting restores listing order, and with no
        // repeated keys in the index the positions are distinct.
        std::sort(positions.begin(), positions.end());
        for (const std::size_t position : positions) visit(position);
        return;
    }
    // One buffer is reused for every entry, so the pass over a large listing does not allocate a
    // string per row.
    std::string key;
    for (std::size_t position = 0; position < listed.size(); ++position) {
        key.assign(listed.key(position));
        if (keys.contains(key)) visit(position);
    }
}

// The listed entries whose keys are among `keys`, in listing order.
template <class Listing>
std::vector<typename Listing::value_type> listedWithKeys(const Listing& listed, const ListingIndex& index,
                                                          const KeySet& keys) {
    std::vector<typename Listing::value_type> result;
    // Each matching entry is copied out of the listing, in listing order.
    forEachListedWithKeys(listed, index, keys, [&](std::size_t position) { result.push_back(listed[position]); });
    return result;
}

// The positions of the entries of a listing a selection holds: its runs, while they
// are of this listing, and the entries its keys name.
template <class Listing>
PositionRanges selectedIn(const Listing& listed, const ListingIndex& index, const PositionRanges& runs, bool runsHold,
                          const KeySet& keys) {
    PositionRanges positions;
    // Runs recorded against an older listing would point at other entries, so they are taken only
    // when the caller says they hold. Entries past the current end are cut off, and the positions
    // of the selected keys are merged in.
    if (runsHold) {
        positions = runs;
        positions.truncate(listed.size());
    }
    forEachListedWithKeys(listed, index, keys, [&positions](std::size_t position) { positions.insert(position); });
    return positions;
}

// The keys selectedObjects() reads: the selection's, or with nothing selected the one
// key alone.
const KeySet& objectSelection(const ListingSelection& selection, const std::optional<std::string>& key,
                              KeySet& single) {
    // The one key is put in caller-owned storage so the returned reference outlives this call.
    // With an empty selection and no key, the empty `single` is returned and callers find nothing.
    if (selection.empty() && key) single.insert(*key);
    return selection.empty() ? single : selection.keys;
}

// Whether a task's row stands for an object of the bucket shown (a finished upload,
// a move that has not failed), and for a folder (a finished folder upload or move).
bool taskRowIsObject(const TransferTask& task, const std::optional<Uuid>& bucketID) {
    if (!sameBucket(task, bucketID)) return false;
    // Uploads count only once succeeded and holding the key they made. A non-folder move counts in
    // any state but failed or cancelled. A row of any other kind has no rename spec and is not an
    // object.
    if (task.kind() == TransferKind::upload) return task.state == TransferState::succeeded && task.succeededObjectKey;
    const auto* rename = task.spec.rename();
    return rename != nullptr && !task.isFolder && task.state != TransferState::failed &&
           task.state != TransferState::cancelled;
}

bool taskRowIsFolder(const TransferTask& task, const std::optional<Uuid>& bucketID) {
    const auto* rename = task.spec.rename();
    // Unlike object rows, a folder row needs the task to have succeeded; a row with a rename spec
    // also needs that spec to be for a folder.
    return sameBucket(task, bucketID) && (task.kind() == TransferKind::upload || task.kind() == TransferKind::rename) &&
           task.state == TransferState::succeeded && task.isFolder && (rename == nullptr || rename->isFolder);
}

}  // namespace

BucketConfig AppState::bucketOf(const StorageProfile& profile, const std::string& name, const Uuid& id) const {
    BucketConfig bucket;
    bucket.id = id;
    bucket.displayName = name;
    bucket.bucketName = name;
    bucket.endpoint = profile.endpoint;
    bucket.region = profile.region;
    bucket.accessKeyID = profile.accessKeyID;
    // Per-bucket settings are keyed by the ID's string form; without an entry the display name
    // stays the bucket name and no public domain or base URL is set.
    if (const auto settings = m_config.bucketSettings.find(bucket.id.toString());
        settings != m_config.bucketSettings.end()) {
        if (settings->second.displayName) bucket.displayName = *settings->second.displayName;
        bucket.publicDomains = settings->second.publicDomains;
        // The first public domain supplies the base URL.
        if (!bucket.publicDomains.empty()) bucket.publicBaseURL = bucket.publicDomains.front().baseURL();
    }
    return bucket;
}

std::vector<BucketConfig> AppState::buckets(const StorageProfile& profile) const {
    std::vector<BucketConfig> result;
    result.reserve(profile.bucketNames.size());
    for (const std::string& name : profile.bucketNames) {
        // The ID is computed from endpoint, region, access key and name, so the same bucket gets
        // the same ID each time it is built, and settings and favorites keyed by it stay attached.
        result.push_back(bucketOf(
            profile, name,
            BucketIdentity::deterministicID(profile.endpoint, profile.region, profile.accessKeyID, name)));
    }
    return result;
}

std::vector<BucketConfig> AppState::allBuckets() const {
    std::vector<BucketConfig> result;
    for (const StorageProfile& profile : m_config.profiles) {
        std::vector<BucketConfig> ofProfile = buckets(profile);
        // Profiles are appended in configuration order; two profiles naming the same bucket
        // through the same endpoint, region and access key give two entries with the same ID.
        std::move(ofProfile.begin(), ofProfile.end(), std::back_inserter(result));
    }
    return result;
}

std::optional<BucketConfig> AppState::selectedBucket() const {
    if (!m_selectedBucketID) return std::nullopt;
    // Asked on every page of a listing and whenever the window's commands are checked:
    // the place the bucket was found at last is looked at first, so that an account of
    // a hundred buckets costs one identity's digest a call, not a hundred of them and
    // a hundred copies. The place is only a guess, checked against the ID.
    const auto matches = [&](std::size_t profileIndex, std::size_t nameIndex) -> std::optional<BucketConfig> {
        if (profileIndex >= m_config.profiles.size()) return std::nullopt;
        const StorageProfile& profile = m_config.profiles[profileIndex];
        if (nameIndex >= profile.bucketNames.size()) return std::nullopt;
        const std::string& name = profile.bucketNames[nameIndex];
        const Uuid id = BucketIdentity::deterministicID(profile.endpoint, profile.region, profile.accessKeyID, name);
        if (id != *m_selectedBucketID) return std::nullopt;
        return bucketOf(profile, name, id);
    };
    // The hint packs the profile index in the high 32 bits and the name index in the low 32:
    // profile 2, name 5 is stored as (2 << 32) | 5 and read back as 2 and 5. Relaxed ordering
    // suffices because matches() rechecks any hint, so a stale or out-of-range one only costs the
    // full search.
    const std::uint64_t guess = m_selectedBucketPlace.load(std::memory_order_relaxed);
    if (std::optional<BucketConfig> found = matches(guess >> 32, guess & 0xFFFF'FFFFU)) return found;
    // The hint missed: every profile's bucket names are searched in order, and the place found is
    // stored for the next call.
    for (std::size_t profileIndex = 0; profileIndex < m_config.profiles.size(); ++profileIndex) {
        for (std::size_t nameIndex = 0; nameIndex < m_config.profiles[profileIndex].bucketNames.size(); ++nameIndex) {
            if (std::optional<BucketConfig> found = matches(profileIndex, nameIndex)) {
                m_selectedBucketPlace.store((std::uint64_t(profileIndex) << 32) | (nameIndex & 0xFFFF'FFFFU),
                                            std::memory_order_relaxed);
                return found;
            }
        }
    }
    // The selected ID matches no configured bucket, for instance after its profile was removed.
    return std::nullopt;
}

PositionRanges AppState::selectedObjectPositions() const {
    if (m_listingBucketID != m_selectedBucketID) return {};
    KeySet single;
    // The runs hold only when the selection was made on the listing generation now loaded; the
    // keys are resolved against the current listing either way.
    return selectedIn(m_objects, m_objectIndex, m_selection.objects, m_selection.generation == m_listingGeneration,
                      objectSelection(m_selection, m_selectedObjectKey, single));
}

PositionRanges AppState::selectedPrefixPositions() const {
    if (m_listingBucketID != m_selectedBucketID) return {};
    // A single selection in selectedObjectKey never selects a folder.
    return selectedIn(m_prefixes, m_prefixIndex, m_selection.prefixes, m_selection.generation == m_listingGeneration,
                      m_selection.keys);
}

std::vector<ObjectItem> AppState::selectedTaskObjects() const {
    if (m_listingBucketID != m_selectedBucketID) return {};
    KeySet single;
    return taskObjectsOf(objectSelection(m_selection, m_selectedObjectKey, single));
}

// Two passes, so uploads come first and moves after, each in queue order. An upload yields the key
// it created, with its size, completion time and no ETag. A move yields its destination and
// carries the task's source ETag along.
std::vector<ObjectItem> AppState::taskObjectsOf(const KeySet& keys) const {
    std::vector<ObjectItem> result;
    if (keys.empty()) return result;
    const std::vector<TransferTask>& tasks = transferTasks();
    for (const TransferTask& task : tasks) {
        if (task.kind() == TransferKind::upload && taskRowIsObject(task, m_selectedBucketID) &&
            keys.contains(task.placeholderKey())) {
            result.push_back({*task.succeededObjectKey, task.bytesTotal, task.completedAt, std::nullopt, std::nullopt});
        }
    }
    for (const TransferTask& task : tasks) {
        const auto* rename = task.spec.rename();
        if (rename != nullptr && taskRowIsObject(task, m_selectedBucketID) && keys.contains(task.placeholderKey())) {
            result.push_back({rename->destination, task.bytesTotal, task.completedAt, std::nullopt, task.sourceETag});
        }
    }
    return result;
}

std::vector<ObjectPrefix> AppState::selectedTaskFolders() const {
    std::vector<ObjectPrefix> result;
    const KeySet& keys = m_selection.keys;
    // Folders are looked for only among the selection's keys: the single-key fallback never names
    // a folder.
    if (m_listingBucketID != m_selectedBucketID || keys.empty()) return result;
    // A finished folder upload or folder move stands for the folder it made.
    const std::vector<TransferTask>& tasks = transferTasks();
    // Finished folder uploads are listed before finished folder moves, each in queue order.
    for (const TransferKind kind : {TransferKind::upload, TransferKind::rename}) {
        for (const TransferTask& task : tasks) {
            if (task.kind() == kind && taskRowIsFolder(task, m_selectedBucketID) && keys.contains(task.placeholderKey())) {
                result.push_back({*task.placeholderRealKey()});
            }
        }
    }
    return result;
}

std::vector<ObjectItem> AppState::selectedObjects() const {
    SelectedItems selected = selectedItems();
    // Listed objects come in listing order, then those standing for queue rows.
    std::vector<ObjectItem> result = selected.listed.objects();
    std::move(selected.taskObjects.begin(), selected.taskObjects.end(), std::back_inserter(result));
    return result;
}

std::optional<ObjectItem> AppState::firstSelectedObject() const {
    SelectedItems selected = selectedItems();
    // Only one entry is asked of the listing, so a large selection is not read; with no listed
    // object, the first queue-row object is taken.
    std::vector<ObjectItem> first = selected.listed.objects(0, 1);
    if (first.empty()) first = std::move(selected.taskObjects);
    if (first.empty()) return std::nullopt;
    return std::move(first.front());
}

std::vector<ObjectPrefix> AppState::selectedPrefixes() const {
    SelectedItems selected = selectedItems();
    std::vector<ObjectPrefix> result = selected.listed.folders();
    std::move(selected.taskFolders.begin(), selected.taskFolders.end(), std::back_inserter(result));
    return result;
}

std::optional<ObjectPrefix> AppState::firstSelectedPrefix() const {
    SelectedItems selected = selectedItems();
    std::vector<ObjectPrefix> first = selected.listed.folders(0, 1);
    if (first.empty()) first = std::move(selected.taskFolders);
    if (first.empty()) return std::nullopt;
    return std::move(first.front());
}

AppState::SelectedItems AppState::selectedItems() const {
    SelectedItems items;
    if (m_listingBucketID != m_selectedBucketID) return items;
    // The listing's blocks and chunks are shared, not copied.
    items.listed = ListedEntries(m_objects, selectedObjectPositions(), m_prefixes.snapshot(), selectedPrefixPositions());
    items.taskObjects = selectedTaskObjects();
    items.taskFolders = selectedTaskFolders();
    return items;
}

std::size_t AppState::selectedObjectCount(std::size_t upTo) const {
    if (m_listingBucketID != m_selectedBucketID || upTo == 0) return 0;
    // Listed positions are counted first, and once they reach upTo the queue is not read. With
    // upTo 2, one listed entry and two matching queue rows, the first row brings the count to 2
    // and the loop returns without reading the rest.
    std::size_t count = selectedObjectPositions().count();
    if (count >= upTo) return upTo;
    KeySet single;
    const KeySet& keys = objectSelection(m_selection, m_selectedObjectKey, single);
    if (keys.empty()) return count;
    for (const TransferTask& task : transferTasks()) {
        // Counts the same rows taskObjectsOf() returns: the uploads and moves that
        // taskRowIsObject() accepts.
        if (taskRowIsObject(task, m_selectedBucketID) && keys.contains(task.placeholderKey()) && ++count >= upTo) {
            return count;
        }
    }
    return count;
}

bool AppState::hasSelectedPrefix() const {
    return !selectedPrefixPositions().empty() || !selectedTaskFolders().empty();
}

AppState::SelectionSummary AppState::selectionSummary() const {
    SelectionSummary summary;
    if (m_listingBucketID != m_selectedBucketID) return summary;
    // Negative sizes count as zero bytes, and the sum stops at its limit rather than overflowing:
    // sizes 10, -1 and 5 give three objects and 15 bytes.
    const auto add = [&summary](std::int64_t size) {
        ++summary.objects;
        summary.bytes = saturatingSum(summary.bytes, std::max<std::int64_t>(0, size));
    };
    // Read from the packed listing, block by block: a whole folder's sizes are summed
    // without a record made for any of its objects.
    const ObjectList::View objects(m_objects);
    const PositionRanges positions = selectedObjectPositions();
    // Each run is a half-open range [first, end) of listing positions.
    for (const PositionRanges::Run& run : positions.runs()) {
        objects.forEachIn(run.first, run.end, [&add](std::size_t, const ObjectList::Block& block, std::size_t index) {
            add(block.sizeAt(index));
        });
    }
    for (const ObjectItem& task : selectedTaskObjects()) add(task.size);
    // Folders are counted without being built: listed positions plus finished folder rows.
    summary.folders = selectedPrefixPositions().count() + selectedTaskFolders().size();
    return summary;
}

std::vector<ObjectItem> AppState::objectsOfRows(const KeySet& keys) const {
    if (m_listingBucketID != m_selectedBucketID) return {};
    if (keys.empty()) return {};
    // Only the rows named by `keys`, whatever is selected: listed entries in listing order, then
    // objects of queue rows with those keys.
    std::vector<ObjectItem> result = listedWithKeys(m_objects, m_objectIndex, keys);
    std::vector<ObjectItem> tasks = taskObjectsOf(keys);
    std::move(tasks.begin(), tasks.end(), std::back_inserter(result));
    return result;
}

std::optional<ObjectItem> AppState::inspectorObject() const {
    // A selection of many rows shows nothing: known without reading all of them.
    if (selectedObjectCount(2) != 1 || hasSelectedPrefix()) return std::nullopt;
    std::vector<ObjectItem> objects = selectedObjects();
    if (objects.size() != 1 || !selectedPrefixes().empty()) return std::nullopt;
    return std::move(objects.front());
}

std::optional<std::string> AppState::knownETag(const std::string& key) const {
    // Sources in order: the details loaded for this very key, then the listing entry, then the
    // single object the inspector shows, which for a move row carries the source's ETag.
    if (m_objectDetails && m_objectDetails->item.key == key && m_objectDetails->eTag) return m_objectDetails->eTag;
    if (const std::optional<std::size_t> listed = listedObject(key)) return m_objects.eTag(*listed);
    if (const std::optional<ObjectItem> inspected = inspectorObject(); inspected && inspected->key == key) {
        return inspected->eTag;
    }
    return std::nullopt;
}

std::optional<ObjectPrefix> AppState::inspectorPrefix() const {
    // selectedObjectCount(1) is nonzero as soon as one object is selected; a prefix is returned
    // only for exactly one folder and no object.
    if (!hasSelectedPrefix() || selectedObjectCount(1) != 0) return std::nullopt;
    std::vector<ObjectPrefix> prefixes = selectedPrefixes();
    if (prefixes.size() != 1 || !selectedObjects().empty()) return std::nullopt;
    return std::move(prefixes.front());
}

bool AppState::isDisplayedObject(const ObjectItem& item) const {
    // Hides the current folder's own marker and any key ending in '/': with prefix "a/", keys "a/"
    // and "a/b/" are hidden and "a/c.txt" is shown.
    return item.key != m_currentPrefix && !item.key.ends_with('/');
}

std::vector<ObjectItem> AppState::displayedObjects() const {
    std::vector<ObjectItem> result;
    // The listing size is an upper bound on the result.
    result.reserve(m_objects.size());
    std::copy_if(m_objects.begin(), m_objects.end(), std::back_inserter(result),
                 [this](const ObjectItem& item) { return isDisplayedObject(item); });
    return result;
}

// Search text made only of whitespace counts as no search.
bool AppState::isSearchingActive() const { return !Whitespace::trimmed(m_searchText).empty(); }

std::string AppState::effectivePrefix(const std::string& prefix) const {
    // The trimmed search text is appended to the prefix, so prefix "photos/" and search " cat "
    // give "photos/cat".
    return prefix + std::string(Whitespace::trimmed(m_searchText));
}

QString AppState::deleteConfirmationMessage() const {
    const SelectionSummary selected = selectionSummary();
    return deleteConfirmationMessage(selected.objects, selected.folders);
}

// The message key is chosen from the two counts. With no folders, zero or one file gives the
// single-file message and more give the batch message with the count. With no files, one folder or
// several are handled likewise. With both, the mixed key gets a suffix when either count is one: 3
// files and 1 folder give batch_delete_mixed_message_one_folder with 4, 3 and 1.
QString AppState::deleteConfirmationMessage(std::size_t fileCount, std::size_t folderCount) {
    const auto folders = static_cast<long long>(folderCount);
    const auto files = static_cast<long long>(fileCount);
    if (folders == 0) {
        return files <= 1 ? L10n::t(QStringLiteral("delete_file_message"))
                          : L10n::t(QStringLiteral("batch_delete_files_message"), files);
    }
    if (files == 0) {
        return folders == 1 ? L10n::t(QStringLiteral("delete_folder_message"))
                            : L10n::t(QStringLiteral("batch_delete_folders_message"), folders);
    }
    // Both counts are at least one; either can be exactly one.
    QString key = QStringLiteral("batch_delete_mixed_message");
    if (files == 1 && folders == 1) {
        key += QStringLiteral("_one_each");
    } else if (files == 1) {
        key += QStringLiteral("_one_file");
    } else if (folders == 1) {
        key += QStringLiteral("_one_folder");
    }
    return L10n::t(key, files + folders, files, folders);
}

std::vector<BucketConfig> AppState::favoriteBuckets() const {
    // All buckets are built once and each favorite ID is looked up in them. The order follows
    // favoriteBucketIDs, and IDs with no configured bucket are skipped.
    const std::vector<BucketConfig> known = allBuckets();
    std::vector<BucketConfig> result;
    for (const Uuid& id : m_config.favoriteBucketIDs) {
        if (auto bucket = bucketWithID(known, id)) result.push_back(std::move(*bucket));
    }
    return result;
}

std::vector<FavoriteDirectoryItem> AppState::favoriteDirectoryItems() const {
    const std::vector<BucketConfig> known = allBuckets();
    std::vector<FavoriteDirectoryItem> result;
    for (const FavoriteDirectory& favorite : m_config.favoriteDirectories) {
        // Each favorite directory is paired with its bucket's current config; those whose bucket
        // is gone are dropped.
        if (auto bucket = bucketWithID(known, favorite.bucketID)) result.push_back({favorite, std::move(*bucket)});
    }
    return result;
}

std::vector<PathItem> AppState::pathItems() const {
    const std::optional<BucketConfig> bucket = selectedBucket();
    std::vector<PathItem> items{
        {bucket ? QString::fromStdString(bucket->displayName) : L10n::t(QStringLiteral("root")), std::string()}};
    std::string running;
    std::string_view rest = m_currentPrefix;
    // Each nonempty piece between slashes becomes an item whose prefix is the pieces so far, each
    // followed by '/'. For "a//b/" the pieces are "a", "" and "b": the empty one is skipped,
    // giving "a/" and "a/b/". A last piece without a slash, as in "a/b", still gets "a/b/".
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view piece = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (piece.empty()) continue;
        running.append(piece).append("/");
        // The piece is a view without a terminator, so its size is passed.
        items.push_back({QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size())), running});
    }
    return items;
}

}  // namespace tarn
