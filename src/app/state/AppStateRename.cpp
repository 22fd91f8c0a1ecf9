/*
 * Turns a rename in place or a move of the selected object or folder into a rename task for the
 * transfer queue. renameInPlace and moveSelectedObject build and check the destination key, then
 * hand a task made by renameTask to checkAndQueueRename. That asks destinationState whether the
 * key is taken by the listing, by queued uploads or by a shown folder. A taken key gets an error
 * toast and a free one is queued at once. For an unknown one, probeAndQueueRename asks the server
 * in the background before queueRename appends the task, and an in-place object rename also copies
 * its cached preview under the new name.
 */
#include "app/state/AppState.h"

#include "app/state/Whitespace.h"
#include "app/text/L10n.h"
#include "app/transfers/RenameRules.h"
#include "app/transfers/TransferCenter.h"
#include "core/preview/ObjectPreview.h"
#include "core/preview/PreviewCache.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tarn {

namespace {

namespace fs = std::filesystem;

// The folder a key lies in: the key less one trailing "/", up to and including its
// last "/"; "" at the root.
std::string parentOf(std::string_view key) {
    // Example: "a/b/" is cut to "a/b", whose last slash gives "a/"; "a.txt" has no slash and gives
    // "" for the root.
    if (key.ends_with('/')) key.remove_suffix(1);
    const std::size_t slash = key.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(key.substr(0, slash + 1));
}

// Each call gets a new random id; the byte total and source tag are set only for an object and
// left unset on a folder task.
TransferTask renameTask(RenameSpec spec, std::int64_t bytesTotal, std::optional<std::string> eTag,
                        const Uuid& bucketID) {
    TransferTask task;
    task.id = Uuid::random();
    task.title = ObjectPreview::fileName(spec.destination);
    task.subtitle = QString::fromStdString(spec.destination);
    task.isFolder = spec.isFolder;
    if (!spec.isFolder) {
        task.bytesTotal = bytesTotal;
        task.sourceETag = std::move(eTag);
    }
    task.spec.value = std::move(spec);
    task.bucketID = bucketID;
    return task;
}

ToastMessage errorToast(QString text) { return {std::move(text), ToastKind::error}; }

ToastMessage takenToast(const std::string& key) {
    return errorToast(L10n::t(QStringLiteral("rename_destination_exists"), QString::fromStdString(key)));
}

}  // namespace

void AppState::startRenameMove() {
    if (const std::optional<ObjectItem> object = firstSelectedObject()) {
        setMoveDestinationKey(object->key);
        setShowingRenameMove(true);
        return;
    }
    if (const std::optional<ObjectPrefix> folder = firstSelectedPrefix()) {
        setMoveDestinationKey(folder->prefix);
        setShowingRenameMove(true);
    }
}

// A caller that already knows the size passes it in; otherwise objectSizeForRename looks it up.
// Nothing is done unless the listing shown is of the selected bucket, since the task is given the
// listing's bucket.
void AppState::renameInPlace(const std::string& newName, const std::string& sourceKey,
                             std::optional<std::int64_t> knownSize) {
    const std::string name(Whitespace::trimmed(newName));
    if (!selectedBucket() || !m_listingBucketID || m_listingBucketID != m_selectedBucketID) return;
    if (name.empty() || sourceKey.empty()) return;
    if (!isValidEntryName(name)) {
        sendToast(errorToast(L10n::t(QStringLiteral("invalid_name"))));
        return;
    }
    // A trailing slash marks a folder: "docs/old/" renamed to "new" gives "docs/new/", while
    // "docs/a.txt" renamed to "b.txt" gives "docs/b.txt".
    const bool isFolder = sourceKey.ends_with('/');
    std::string destination = parentOf(sourceKey) + name;
    if (isFolder) destination += '/';
    // The same name as before leaves nothing to queue.
    if (destination == sourceKey) return;
    if (isFolder) {
        checkAndQueueRename(renameTask({sourceKey, destination, true}, 0, std::nullopt, *m_listingBucketID), true);
        return;
    }
    // The tag and size go on the task, and migratePreviewCache keys the cached preview on them
    // when the rename is queued.
    std::optional<std::string> eTag = knownETag(sourceKey);
    const std::int64_t size = knownSize ? *knownSize : objectSizeForRename(sourceKey);
    checkAndQueueRename(renameTask({sourceKey, destination, false}, size, std::move(eTag), *m_listingBucketID), true);
}

// A selected object comes before a selected folder, and only the first of either is moved. The
// dialog is closed before the checks, so an invalid destination is told by toast.
void AppState::moveSelectedObject(const std::string& destination) {
    if (!selectedBucket() || !m_listingBucketID) return;
    if (destination.empty()) return;
    setShowingRenameMove(false);

    const QString typed = QString::fromStdString(destination);
    if (const std::optional<ObjectItem> first = firstSelectedObject()) {
        const ObjectItem& object = *first;
        std::string target = RenameRules::objectDestination(object.key, destination);
        if (target == object.key) return;
        if (!RenameRules::isValidKeyPath(target, false)) {
            sendToast(errorToast(L10n::t(QStringLiteral("invalid_move_destination"), typed)));
            return;
        }
        checkAndQueueRename(
            renameTask({object.key, std::move(target), false}, object.size, knownETag(object.key), *m_listingBucketID),
            false);
        return;
    }
    const std::optional<ObjectPrefix> folder = firstSelectedPrefix();
    if (!folder) return;
    const std::string& source = folder->prefix;
    std::string target = RenameRules::folderPrefix(destination);
    if (target == source) return;
    if (!RenameRules::isValidKeyPath(target, true)) {
        sendToast(errorToast(L10n::t(QStringLiteral("invalid_move_destination"), typed)));
        return;
    }
    // Checked after the path is valid: a folder that RenameRules::movesIntoItself finds would land
    // inside itself is refused with its own message.
    if (RenameRules::movesIntoItself(source, target)) {
        sendToast(errorToast(L10n::t(QStringLiteral("move_into_itself"), QString::fromStdString(source))));
        return;
    }
    checkAndQueueRename(renameTask({source, std::move(target), true}, 0, std::nullopt, *m_listingBucketID), false);
}

// inPlace is passed on unchanged; it decides in queueRename whether the preview is migrated and
// how the selection follows.
void AppState::checkAndQueueRename(TransferTask task, bool inPlace) {
    std::optional<BucketConfig> bucket = selectedBucket();
    if (!bucket) return;
    switch (destinationState(*task.spec.rename())) {
    case DestinationState::taken:
        sendToast(takenToast(task.spec.rename()->destination));
        return;
    case DestinationState::free:
        queueRename(std::move(task), inPlace, *bucket, true);
        return;
    case DestinationState::unknown:
        // The bucket and task are moved into the coroutine, which outlives this call.
        startDetached(probeAndQueueRename(std::move(*bucket), std::move(task), inPlace));
        return;
    }
}

// Taken wins over everything else, free needs a complete listing of the destination's folder, and
// any other case is left for the server to answer.
AppState::DestinationState AppState::destinationState(const RenameSpec& rename) const {
    const std::string& key = rename.destination;
    // For a folder, any key under the destination prefix makes it taken; for an object, only the
    // exact key does.
    const auto holds = [&](const std::string& existing) {
        return rename.isFolder ? existing.starts_with(key) : existing == key;
    };
    // The listing shown, with what the queue has changed since and will change first.
    const TakenKeys known = existingKeysForUploadConflict(m_currentPrefix);
    if (rename.isFolder ? known.containsUnder(key) : known.contains(key)) return DestinationState::taken;
    for (const TransferTask& task : transferTasks()) {
        // Only active uploads into the selected bucket count, through the key their placeholder
        // row will become.
        if (task.bucketID != m_selectedBucketID || task.spec.upload() == nullptr || !isActive(task.state)) continue;
        if (const std::optional<std::string> written = task.placeholderRealKey(); written && holds(*written)) {
            return DestinationState::taken;
        }
    }
    // The shown folders only speak for the selected bucket when the listing is of that bucket.
    const bool listed = m_listingBucketID == m_selectedBucketID;
    if (listed && rename.isFolder &&
        std::any_of(m_prefixes.begin(), m_prefixes.end(),
                    [&](const ObjectPrefix& prefix) { return prefix.prefix.starts_with(key); })) {
        return DestinationState::taken;
    }
    // Absent from a complete listing of its folder: free. A further page not loaded
    // yet, or a search that narrows the listing, proves nothing.
    if (listed && parentOf(key) == m_currentPrefix && !m_hasMoreObjects && !isSearchingActive()) {
        return DestinationState::free;
    }
    return DestinationState::unknown;
}

// Session, navigation and selection are captured before the await, so that afterwards it can tell
// whether the user has moved on.
QCoro::Task<> AppState::probeAndQueueRename(BucketConfig bucket, TransferTask task, bool inPlace) {
    const QPointer<AppState> self(this);
    const int session = m_bucketSession;
    const int navigation = m_navigation;
    const ListingSelection selection = m_selection;
    const RenameSpec rename = *task.spec.rename();
    // The probe stops only through m_lifetimeStop's token, not when the user moves to another
    // folder or bucket.
    auto probe = [&client = m_client, &store = m_secretStore, &bucket, &rename, stop = m_lifetimeStop.get_token()] {
        return RenameRules::destinationExists(client, bucket, storedCredentials(store, bucket), rename, stop);
    };
    std::exception_ptr failure;
    bool taken = false;
    try {
        taken = co_await inBackground(probe);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    // A failed or refused probe queues nothing: the user sees the reason and may try again.
    if (failure) {
        sendToast(errorToast(TransferCenter::describe(failure)));
        co_return;
    }
    if (taken) {
        sendToast(takenToast(rename.destination));
        co_return;
    }
    // The task names its bucket. The selection follows the rename only while it is
    // still what the user acted on: a selection made while the server was asked, or
    // one of another folder or bucket, is the user's newer choice and stays.
    const bool unchanged = session == m_bucketSession && navigation == m_navigation && selection == m_selection;
    queueRename(std::move(task), inPlace, bucket, unchanged);
}

void AppState::queueRename(TransferTask task, bool inPlace, const BucketConfig& bucket, bool select) {
    const RenameSpec& rename = *task.spec.rename();
    const bool isFolder = task.isFolder;
    // Done before the task is moved into the queue, while rename still refers into it.
    if (inPlace && !isFolder) {
        migratePreviewCache(bucket, rename.source, rename.destination, task.bytesTotal, task.sourceETag);
    }
    // Read before the task is moved away; it is the key of the task's row in the listing.
    const std::string row = task.placeholderKey();
    // A folder or a move loses the old selection, whose keys no longer exist after the rename.
    if (select && isFolder) setSelectedObjectKeys({});
    if (select && !isFolder && !inPlace) {
        setSelectedObjectKey(std::nullopt);
        setSelectedObjectKeys({});
    }
    TransferCenter& queue = transfers();
    queue.append(std::move(task));
    // Starts the queue if it is idle, so the rename does not wait for another transfer.
    queue.pumpIfIdle();
    // The renamed object stays selected through the row of its pending rename.
    if (select && inPlace && !isFolder) setSelectedObjectKeys({row});
}

// Looks in the listing first, then in a finished upload and then in an active or finished rename
// that produced the key; 0 when none of them has it.
std::int64_t AppState::objectSizeForRename(const std::string& sourceKey) const {
    if (const std::optional<std::size_t> listed = listedObject(sourceKey)) return m_objects.sizeAt(*listed);
    // Rows that are not listed yet: a finished upload, or a rename that made the key.
    const std::vector<TransferTask>& tasks = transferTasks();
    for (const TransferTask& task : tasks) {
        if (task.spec.upload() != nullptr && !task.isFolder && task.state == TransferState::succeeded &&
            task.placeholderRealKey() == sourceKey) {
            return task.bytesTotal;
        }
    }
    for (const TransferTask& task : tasks) {
        // A failed rename moved nothing.
        const bool moves = isActive(task.state) || task.state == TransferState::succeeded;
        if (task.spec.rename() != nullptr && !task.isFolder && moves &&
            task.placeholderRealKey() == sourceKey) {
            return task.bytesTotal;
        }
    }
    return 0;
}

void AppState::migratePreviewCache(const BucketConfig& bucket, const std::string& from, const std::string& to,
                                   std::int64_t size, const std::optional<std::string>& eTag) {
    // Without a tag the cached name depends on the modification date, which the
    // renamed object does not keep.
    if (PreviewCache::normalizedETag(eTag).empty()) return;
    std::string source = PreviewCache::fileName(from, size, std::nullopt, eTag);
    std::string target = PreviewCache::fileName(to, size, std::nullopt, eTag);
    if (source == target) return;
    startDetached(copyCachedPreview(bucket.id, std::move(source), std::move(target)));
}

QCoro::Task<> AppState::copyCachedPreview(Uuid bucketID, std::string sourceName, std::string targetName) {
    // A preview may be as large as the preview limit (up to 2 GiB): off the main thread.
    auto copy = [&folders = m_privateFolder, &bucketID, &sourceName, &targetName] {
        try {
            const fs::path folder = folders.previewCacheFolder(bucketID);
            const fs::path source = folder / sourceName;
            const fs::path target = folder / targetName;
            // symlink_status does not follow a link, so only a regular file in the cache folder is
            // copied.
            if (!fs::is_regular_file(fs::symlink_status(source))) return;
            std::error_code error;
            // An existing target is removed first, since create_hard_link fails when the target
            // already exists.
            fs::remove(target, error);
            // A second name for the same file where the folder allows one: cached
            // copies are only ever replaced whole, never written in place.
            fs::create_hard_link(source, target, error);
            // Where the file system refuses a hard link, a full copy is made; its error, like
            // others here, is left unreported.
            if (error) fs::copy_file(source, target, error);
        } catch (const std::exception&) {
            // The preview is downloaded again when it is needed.
        }
    };
    co_await inBackground(copy);
}

}  // namespace tarn
