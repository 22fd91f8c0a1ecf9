#pragma once

#include "app/state/Async.h"
#include "app/state/BucketForm.h"
#include "app/state/ChunkedList.h"
#include "app/state/ClipboardImage.h"
#include "app/state/ConfigReadFailure.h"
#include "app/state/ConnectionTestOutcome.h"
#include "app/state/DeleteRequest.h"
#include "app/state/FavoriteDirectoryItem.h"
#include "app/state/ImportedConfig.h"
#include "app/state/InlinePreviewState.h"
#include "app/state/KeyringReferences.h"
#include "app/state/KeySet.h"
#include "app/state/UploadSelection.h"
#include "app/state/ListedEntries.h"
#include "app/state/ListingSelection.h"
#include "app/state/ListingIndex.h"
#include "app/state/ListingPage.h"
#include "app/state/ObjectList.h"
#include "app/state/MetadataPair.h"
#include "app/state/PathItem.h"
#include "app/state/ShareLinkKind.h"
#include "app/state/TakenKeys.h"
#include "app/state/ToastMessage.h"
#include "app/state/UiServices.h"
#include "app/state/UploadChooser.h"
#include "app/state/UploadConflictMode.h"
#include "app/transfers/UploadPlace.h"
#include "core/config/CDNKeyMove.h"
#include "core/config/ConfigModels.h"
#include "core/files/PrivateFolder.h"
#include "core/storage/ListingPagingError.h"
#include "core/storage/PagingGuard.h"
#include "core/storage/S3Client.h"
#include "core/storage/StorageModels.h"
#include "core/values/IsoDate.h"
#include "core/values/Uuid.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <QCoro/QCoroTask>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QMimeData;

namespace tarn {

class ConfigStore;
class DesktopNotifier;
class KeychainSecretStore;
class RotatingLogFile;
class TransferCenter;
struct TransferTask;
struct RenameSpec;

using BucketUsageCache = std::unordered_map<Uuid, BucketUsage>;

// The one object that holds everything the windows show and carries out every user
// operation. It lives on the main thread and is never touched from another one.
//
// Published state: every field the views show is a property with a change signal,
// and every assignment emits it, equal value or not (a view that cares compares for
// itself). Views write only the selection, the search text, the status text, the sheet
// flags and the sheets' companions; everything else is written by the operations.
//
// Text types: what is or feeds a core record keeps the core's type and is never
// converted per item (a folder can hold 100,000 objects): object keys, prefixes,
// names and codes are UTF-8 std::string, records such as AppConfig, ObjectItem,
// ObjectPrefix and ObjectDetails are held as they are, local files are
// std::filesystem::path. Texts made for display (statuses, toasts, bubbles, anything
// from L10n) are QString.
//
// Waiting work: an operation is a coroutine on the main thread (started with
// startDetached when nobody awaits it) that runs each blocking core call through
// inBackground() and passes it the token of the operation's std::stop_source;
// "cancel" is request_stop(). After every co_await it checks a QPointer to the state
// first and then the session or epoch it captured, so a late result is dropped and a
// destroyed state is never touched. Operations never throw to their callers: failures
// become toasts (toastRequested) or bubbles (bubbleRequested).
//
// The operations live in one source file per concern, AppState<Concern>.cpp beside
// this header (AppState.cpp itself: construction, configuration, language, events).
// Each section below names in its heading the file that implements it; a new
// concern gets a file and a section of its own.
class AppState : public QObject {
    Q_OBJECT

    // Configuration and language.
    Q_PROPERTY(tarn::AppConfig config READ config WRITE setConfig NOTIFY configChanged)
    Q_PROPERTY(std::string languageCode READ languageCode WRITE setLanguageCode NOTIFY languageCodeChanged)
    Q_PROPERTY(std::optional<tarn::ConfigReadFailure> configReadFailure READ configReadFailure NOTIFY configReadFailureChanged)
    // Listing and navigation.
    Q_PROPERTY(std::optional<tarn::Uuid> selectedBucketID READ selectedBucketID NOTIFY selectedBucketIDChanged)
    // No properties for objects() and prefixes(): a read through the meta-object would
    // copy a whole folder. objectsChanged and prefixesChanged tell of their changes.
    Q_PROPERTY(std::string currentPrefix READ currentPrefix NOTIFY currentPrefixChanged)
    Q_PROPERTY(std::string searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString statusText READ statusText WRITE setStatusText NOTIFY statusTextChanged)
    Q_PROPERTY(std::optional<tarn::BucketUsage> bucketUsage READ bucketUsage NOTIFY bucketUsageChanged)
    Q_PROPERTY(UsageCount usageCount READ usageCount NOTIFY usageCountChanged)
    Q_PROPERTY(tarn::BucketUsageCache bucketUsageCache READ bucketUsageCache NOTIFY bucketUsageCacheChanged)
    Q_PROPERTY(bool hasMoreObjects READ hasMoreObjects NOTIFY hasMoreObjectsChanged)
    Q_PROPERTY(bool isLoadingMore READ isLoadingMore NOTIFY isLoadingMoreChanged)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY isSearchingChanged)
    Q_PROPERTY(QString listingFailure READ listingFailure NOTIFY listingFailureChanged)
    // Selection: object keys, folder prefixes, or "upload:" + a transfer task's UUID
    // (held as a ListingSelection, see selection()).
    Q_PROPERTY(std::optional<std::string> selectedObjectKey READ selectedObjectKey WRITE setSelectedObjectKey NOTIFY selectedObjectKeyChanged)
    Q_PROPERTY(tarn::KeySet selectedObjectKeys READ selectedObjectKeys WRITE setSelectedObjectKeys NOTIFY selectedObjectKeysChanged)
    Q_PROPERTY(std::optional<std::string> revealKey READ revealKey WRITE setRevealKey NOTIFY revealKeyChanged)
    // Inspector and preview.
    Q_PROPERTY(std::optional<tarn::ObjectDetails> objectDetails READ objectDetails NOTIFY objectDetailsChanged)
    Q_PROPERTY(tarn::InlinePreviewState inlinePreviewState READ inlinePreviewState NOTIFY inlinePreviewStateChanged)
    Q_PROPERTY(double previewDownloadFraction READ previewDownloadFraction NOTIFY previewDownloadFractionChanged)
    Q_PROPERTY(bool showingPreview READ showingPreview NOTIFY showingPreviewChanged)
    // Sheets: each is shown while its flag is true.
    Q_PROPERTY(bool showingAppSettings READ showingAppSettings WRITE setShowingAppSettings NOTIFY showingAppSettingsChanged)
    Q_PROPERTY(bool showingBucketEditor READ showingBucketEditor WRITE setShowingBucketEditor NOTIFY showingBucketEditorChanged)
    Q_PROPERTY(bool showingAddBucketEditor READ showingAddBucketEditor WRITE setShowingAddBucketEditor NOTIFY showingAddBucketEditorChanged)
    Q_PROPERTY(bool showingDeleteConfirm READ showingDeleteConfirm WRITE setShowingDeleteConfirm NOTIFY showingDeleteConfirmChanged)
    Q_PROPERTY(bool showingNewFolder READ showingNewFolder WRITE setShowingNewFolder NOTIFY showingNewFolderChanged)
    Q_PROPERTY(bool showingRenameMove READ showingRenameMove WRITE setShowingRenameMove NOTIFY showingRenameMoveChanged)
    Q_PROPERTY(bool showingShareSheet READ showingShareSheet WRITE setShowingShareSheet NOTIFY showingShareSheetChanged)
    Q_PROPERTY(bool showingEditMetadata READ showingEditMetadata WRITE setShowingEditMetadata NOTIFY showingEditMetadataChanged)
    Q_PROPERTY(bool showingHistory READ showingHistory WRITE setShowingHistory NOTIFY showingHistoryChanged)
    Q_PROPERTY(bool showingUploadConflict READ showingUploadConflict WRITE setShowingUploadConflict NOTIFY showingUploadConflictChanged)
    Q_PROPERTY(bool showingTempFiles READ showingTempFiles WRITE setShowingTempFiles NOTIFY showingTempFilesChanged)
    Q_PROPERTY(bool showingAbortConfirm READ showingAbortConfirm WRITE setShowingAbortConfirm NOTIFY showingAbortConfirmChanged)
    Q_PROPERTY(bool isDropTargeted READ isDropTargeted WRITE setIsDropTargeted NOTIFY isDropTargetedChanged)
    // What the sheets edit.
    Q_PROPERTY(std::optional<tarn::Uuid> editingProfileID READ editingProfileID WRITE setEditingProfileID NOTIFY editingProfileIDChanged)
    Q_PROPERTY(std::optional<tarn::BucketConfig> editingBucket READ editingBucket WRITE setEditingBucket NOTIFY editingBucketChanged)
    Q_PROPERTY(std::string moveDestinationKey READ moveDestinationKey WRITE setMoveDestinationKey NOTIFY moveDestinationKeyChanged)
    Q_PROPERTY(std::vector<tarn::MetadataPair> metadataDraft READ metadataDraft WRITE setMetadataDraft NOTIFY metadataDraftChanged)
    Q_PROPERTY(std::vector<std::filesystem::path> pendingUploadURLs READ pendingUploadURLs NOTIFY pendingUploadURLsChanged)
    // Unfinished multipart uploads.
    Q_PROPERTY(std::vector<tarn::MultipartUpload> multipartUploads READ multipartUploads NOTIFY multipartUploadsChanged)
    Q_PROPERTY(tarn::UploadSelection selectedUploadIDs READ selectedUploadIDs WRITE setSelectedUploadIDs NOTIFY selectedUploadIDsChanged)
    Q_PROPERTY(bool isLoadingUploads READ isLoadingUploads NOTIFY isLoadingUploadsChanged)
    Q_PROPERTY(bool hasMoreUploads READ hasMoreUploads NOTIFY hasMoreUploadsChanged)
    // Bucket sync.
    Q_PROPERTY(bool isSyncingBuckets READ isSyncingBuckets NOTIFY isSyncingBucketsChanged)

public:
    // Where the count of the shown bucket's usage stands: none under way (the figures
    // are known, or never counted, as on the maker's service), running, or ended in a
    // failure. Until a count ends, bucketUsage() holds no figures of its own making:
    // an empty bucket and one not yet counted must not look alike.
    enum class UsageCount { none, counting, failed };
    Q_ENUM(UsageCount)

    // The search waits this long after the last change of its text.
    static constexpr std::chrono::milliseconds searchDebounce{300};

    // Keeps the three services, which must outlive the state; loads nothing and
    // starts nothing.
    AppState(ConfigStore& configStore, KeychainSecretStore& secretStore, S3Client& client, QObject* parent = nullptr);
    // Stops every operation and waits for the background work still running.
    ~AppState() override;

    ConfigStore& configStore() const { return m_configStore; }
    KeychainSecretStore& secretStore() const { return m_secretStore; }
    S3Client& client() const { return m_client; }

    // ---- Configuration, language and events (AppState.cpp) ----

    const AppConfig& config() const { return m_config; }
    void setConfig(AppConfig config);
    // Writes the configuration in the background; a failure becomes an error toast.
    // Publishes `config`.
    void saveConfig();
    // Returns once every write saveConfig handed over has ended: before the
    // configuration is written on this thread, so that no earlier write lands after
    // it, and before the file is read.
    void waitForConfigWrites();

    const std::string& languageCode() const { return m_languageCode; }
    // Also switches the text tables; notifies even when the code is the same.
    void setLanguageCode(std::string languageCode);

    // The transfer queue, made on first use and kept.
    TransferCenter& transfers();

    void sendToast(const ToastMessage& message);
    void sendBubble(const QString& text);
    // The user's text of a failed `operation` ("upload", "saveConfig"...), as
    // TransferCenter::describe gives it; the error's own detail, which the text may
    // leave out (a local file error keeps only its cause and path), goes to the debug
    // log.
    QString reportFailure(const char* operation, const std::exception_ptr& error) const;
    // The same as an error toast.
    void sendFailureToast(const char* operation, const std::exception_ptr& error);

    // The result of `work()` run on the application's thread pool, awaited on the
    // main thread (see Async.h). `work` may refer to the services, since the state
    // waits for the pool before it goes, but never to the state's fields.
    template <class F>
    QCoro::Task<std::invoke_result_t<std::remove_reference_t<F>&>> inBackground(F&& work) {
        return tarn::inBackground(m_workers, std::forward<F>(work));
    }
    // Stopped when the state goes: background work of others (a sheet's) passes it to
    // the core, so that the state's end, which waits for that work, is not held up by
    // a server that does not answer.
    std::stop_token lifetimeToken() const { return m_lifetimeStop.get_token(); }

    // ---- Listing, navigation and search (AppStateListing.cpp) ----

    const std::optional<Uuid>& selectedBucketID() const { return m_selectedBucketID; }
    // The bucket that `objects` and `prefixes` belong to.
    const std::optional<Uuid>& listingBucketID() const { return m_listingBucketID; }
    const ObjectList& objects() const { return m_objects; }
    const ChunkedList<ObjectPrefix>& prefixes() const { return m_prefixes; }
    const std::string& currentPrefix() const { return m_currentPrefix; }
    const std::string& searchText() const { return m_searchText; }
    // A changed text lists the folder again, searchDebounce after the last change.
    void setSearchText(std::string searchText);
    bool isLoading() const { return m_isLoading; }
    const QString& statusText() const { return m_statusText; }
    void setStatusText(QString statusText);
    const std::optional<BucketUsage>& bucketUsage() const { return m_bucketUsage; }
    UsageCount usageCount() const { return m_usageCount; }
    const BucketUsageCache& bucketUsageCache() const { return m_bucketUsageCache; }
    bool hasMoreObjects() const { return m_hasMoreObjects; }
    bool isLoadingMore() const { return m_isLoadingMore; }
    // True while a listing started by the search runs.
    bool isSearching() const { return m_isSearching; }
    // Why the folder shown could not be listed, in the user's words and with what they
    // can do about it; empty while the listing shown is good. A folder that could not
    // be listed is never an empty folder.
    const QString& listingFailure() const { return m_listingFailure; }

    // Shows a bucket (none clears the browser) at `directory` ("" for its root):
    // everything shown for the previous bucket is forgotten, and the folder's first
    // page is listed.
    void switchBucket(std::optional<Uuid> bucketID, std::string directory);
    // Shows a bucket that was just added or edited: switches to its root when
    // another one is shown, else lists the current folder again.
    void showBucket(std::optional<Uuid> bucketID);
    // Puts the selected bucket in front of the recent buckets and saves.
    void updateRecentBucket();
    // Closes the sheets that belong to one bucket.
    void closeBucketScopedSheets();
    // Lists the first page of `directory` in the selected bucket (narrowed by the
    // search) and shows it, unless the user has moved to another bucket or folder
    // meanwhile. Virtual so that tests of the search can watch it.
    virtual QCoro::Task<> loadDirectory(std::string directory);
    // Lists the folder the user is in again.
    void refreshDirectory();

    // ---- Folder navigation (AppStateNavigation.cpp) ----

    // Opens a folder of the selected bucket as a new step of the history.
    void enterPrefix(const std::string& prefix);
    // Opens the parent folder as a new step; nothing at the root.
    void goToParent();
    // Steps through the folders visited; nothing when there is no step to take.
    void goBack();
    void goForward();
    bool canGoBack() const { return !m_backStack.empty(); }
    bool canGoForward() const { return !m_forwardStack.empty(); }

    // ---- Operation runner, paging and usage (AppStatePaging.cpp) ----

    // Runs one user-visible storage operation: the state is busy and shows `status`
    // while it runs; what it throws becomes an error toast (a cancellation none).
    // The operation is started inside and awaited.
    QCoro::Task<> run(QString status, std::function<QCoro::Task<>()> operation);
    // Loads the next page of the folder shown, when there is one and none is loading.
    void loadMoreObjects();
    // Stops a next-page load.
    void cancelLoadMore();
    // Shows the bucket's object count and total size: the known figures, or a count
    // over a full listing off the main thread, page by page. Never for the maker's
    // own service.
    void loadBucketUsage(const BucketConfig& bucket);
    // The bucket's objects have changed: its known figures are dropped, and the
    // selected bucket is counted again at once, in place of a count under way (which
    // may have listed pages from before the change). Another bucket is counted when
    // it is shown.
    void recountBucketUsage(const Uuid& bucketID);

    // ---- Selection and inspector (AppStateSelection.cpp) ----

    const std::optional<std::string>& selectedObjectKey() const { return m_selectedObjectKey; }
    void setSelectedObjectKey(std::optional<std::string> selectedObjectKey);
    // The rows selected: listed entries by position, other rows by key. Every change
    // is told by selectedObjectKeysChanged.
    const ListingSelection& selection() const { return m_selection; }
    void setSelection(ListingSelection selection);
    // The key of every row selected, each one copied: for a selection of a few rows (a
    // command on a row, a test). What may meet a whole folder's selection reads
    // selection(), the counts below or selectedItems().
    KeySet selectedObjectKeys() const;
    // Selects the rows of these keys.
    void setSelectedObjectKeys(KeySet selectedObjectKeys);
    // A row the browser is asked to scroll to; it sets the key back to none.
    const std::optional<std::string>& revealKey() const { return m_revealKey; }
    void setRevealKey(std::optional<std::string> revealKey);
    // Written by the browser only, while an inline rename is open.
    bool isInlineRenaming() const { return m_isInlineRenaming; }
    void setIsInlineRenaming(bool isInlineRenaming) { m_isInlineRenaming = isInlineRenaming; }

    const std::optional<ObjectDetails>& objectDetails() const { return m_objectDetails; }
    const InlinePreviewState& inlinePreviewState() const { return m_inlinePreviewState; }
    double previewDownloadFraction() const { return m_previewDownloadFraction; }
    bool showingPreview() const { return m_showingPreview; }

    // ---- Sheets and what they edit (AppStateSheets.cpp) ----

    bool showingAppSettings() const { return m_showingAppSettings; }
    void setShowingAppSettings(bool showingAppSettings);
    bool showingBucketEditor() const { return m_showingBucketEditor; }
    void setShowingBucketEditor(bool showingBucketEditor);
    bool showingAddBucketEditor() const { return m_showingAddBucketEditor; }
    void setShowingAddBucketEditor(bool showingAddBucketEditor);
    bool showingDeleteConfirm() const { return m_showingDeleteConfirm; }
    void setShowingDeleteConfirm(bool showingDeleteConfirm);
    bool showingNewFolder() const { return m_showingNewFolder; }
    void setShowingNewFolder(bool showingNewFolder);
    bool showingRenameMove() const { return m_showingRenameMove; }
    void setShowingRenameMove(bool showingRenameMove);
    bool showingShareSheet() const { return m_showingShareSheet; }
    void setShowingShareSheet(bool showingShareSheet);
    bool showingEditMetadata() const { return m_showingEditMetadata; }
    void setShowingEditMetadata(bool showingEditMetadata);
    bool showingHistory() const { return m_showingHistory; }
    void setShowingHistory(bool showingHistory);
    bool showingUploadConflict() const { return m_showingUploadConflict; }
    void setShowingUploadConflict(bool showingUploadConflict);
    bool showingTempFiles() const { return m_showingTempFiles; }
    void setShowingTempFiles(bool showingTempFiles);
    bool showingAbortConfirm() const { return m_showingAbortConfirm; }
    void setShowingAbortConfirm(bool showingAbortConfirm);
    bool isDropTargeted() const { return m_isDropTargeted; }
    void setIsDropTargeted(bool isDropTargeted);

    const std::optional<Uuid>& editingProfileID() const { return m_editingProfileID; }
    void setEditingProfileID(std::optional<Uuid> editingProfileID);
    const std::optional<BucketConfig>& editingBucket() const { return m_editingBucket; }
    void setEditingBucket(std::optional<BucketConfig> editingBucket);
    const std::string& moveDestinationKey() const { return m_moveDestinationKey; }
    void setMoveDestinationKey(std::string moveDestinationKey);
    const std::vector<MetadataPair>& metadataDraft() const { return m_metadataDraft; }
    // The details of the object the draft was made from, as they were read (their
    // metadata stored and shown); none without a draft. Entries left as they were go
    // back as stored, whatever they hold.
    const std::optional<ObjectDetails>& metadataDraftSource() const { return m_metadataDraftSource; }
    void setMetadataDraft(std::vector<MetadataPair> metadataDraft);
    // The upload parked while the user decides about existing keys.
    const std::vector<std::filesystem::path>& pendingUploadURLs() const { return m_pendingUploadURLs; }
    const std::string& pendingUploadDirectory() const { return m_pendingUploadDirectory; }
    const KeySet& pendingUploadExistingKeys() const { return m_pendingUploadExistingKeys; }
    const std::optional<Uuid>& pendingUploadBucketID() const { return m_pendingUploadBucketID; }
    // How many of the parked upload's files meet an existing key (the sheet's words
    // for one differ).
    int pendingUploadConflicts() const { return m_pendingUploadConflicts; }
    // The first few of those files, by their keys below the upload's folder.
    const std::vector<std::string>& pendingUploadConflictNames() const { return m_pendingUploadConflictNames; }

    const std::vector<MultipartUpload>& multipartUploads() const { return m_multipartUploads; }
    // The uploads chosen in the sheet, each by its key and ID.
    const UploadSelection& selectedUploadIDs() const { return m_selectedUploadIDs; }
    void setSelectedUploadIDs(UploadSelection selectedUploadIDs);
    bool isLoadingUploads() const { return m_isLoadingUploads; }
    bool hasMoreUploads() const { return m_hasMoreUploads; }

    bool isSyncingBuckets() const { return m_isSyncingBuckets; }
    // A folder refresh held back while an inline rename is open.
    bool refreshAfterTransfersPending() const { return m_refreshAfterTransfersPending; }
    void setRefreshAfterTransfersPending(bool pending) { m_refreshAfterTransfersPending = pending; }

    // ---- Derived state, computed afresh on every read (AppStateDerived.cpp) ----

    std::vector<BucketConfig> buckets(const StorageProfile& profile) const;
    std::vector<BucketConfig> allBuckets() const;
    std::optional<BucketConfig> selectedBucket() const;
    // Empty while the listing shown belongs to another bucket than the selected one.
    std::vector<ObjectItem> selectedObjects() const;
    // The objects that row keys stand for, as selectedObjects() reads the selection:
    // listed objects by key, and finished uploads and moves by their row's key.
    std::vector<ObjectItem> objectsOfRows(const KeySet& keys) const;
    std::vector<ObjectPrefix> selectedPrefixes() const;
    // The first of selectedObjects() and of selectedPrefixes(), the others left unread:
    // what a command on one entry takes from a selection of any size.
    std::optional<ObjectItem> firstSelectedObject() const;
    std::optional<ObjectPrefix> firstSelectedPrefix() const;
    // What a command on the whole selection sends: the listed objects and folders
    // selected, as positions in the listing as it is now (read where they are sent, see
    // ListedEntries), then the objects and folders that the selected rows of finished
    // transfers stand for, in the order of selectedObjects() and selectedPrefixes().
    struct SelectedItems {
        ListedEntries listed;
        std::vector<ObjectItem> taskObjects;
        std::vector<ObjectPrefix> taskFolders;
        std::size_t objectCount() const { return listed.objectCount() + taskObjects.size(); }
        std::size_t folderCount() const { return listed.folderCount() + taskFolders.size(); }
    };
    SelectedItems selectedItems() const;
    // How many objects selectedObjects() holds, counted no further than `upTo`, and
    // whether selectedPrefixes() holds any: what a command's state or the inspector
    // asks of a selection, answered without reading a whole folder's selection.
    std::size_t selectedObjectCount(std::size_t upTo) const;
    bool hasSelectedPrefix() const;
    // What a selection of several rows is told by: as many objects as
    // selectedObjects() holds and their bytes, and as many folders as
    // selectedPrefixes(), read from the packed listing rather than made into a
    // record per row.
    struct SelectionSummary {
        std::size_t objects = 0;
        std::size_t folders = 0;
        std::int64_t bytes = 0;
        bool operator==(const SelectionSummary&) const = default;
    };
    SelectionSummary selectionSummary() const;
    std::optional<ObjectItem> inspectorObject() const;
    // The ETag known for a key without asking the server: the shown details', else the
    // listed object's, else the inspected object's; none when nothing knows one.
    std::optional<std::string> knownETag(const std::string& key) const;
    std::optional<ObjectPrefix> inspectorPrefix() const;
    std::vector<ObjectItem> displayedObjects() const;
    // Whether a listed object is a row of its own (not the folder's or a sub-folder's
    // marker): the test behind displayedObjects, for readers that walk `objects`
    // without copying it.
    bool isDisplayedObject(const ObjectItem& item) const;
    // Counts the replacements of `objects` and `prefixes` (a listing, a switch, a
    // search), not the further pages appended to them: while it stays the same, an
    // entry keeps its position, so a view may build only what a page added.
    std::uint64_t listingGeneration() const { return m_listingGeneration; }
    bool isSearchingActive() const;
    std::string effectivePrefix(const std::string& prefix) const;
    QString deleteConfirmationMessage() const;
    // The same text for a delete of this many files and folders.
    static QString deleteConfirmationMessage(std::size_t files, std::size_t folders);
    std::vector<BucketConfig> favoriteBuckets() const;
    std::vector<FavoriteDirectoryItem> favoriteDirectoryItems() const;
    std::vector<PathItem> pathItems() const;

    // ---- Services shared by the operations (AppStateServices.cpp) ----

    // The secret access key of the bucket's account, read from the keyring off the
    // main thread; none when it is missing or empty. A keyring that cannot be read
    // (locked, no Secret Service) throws its KeychainError: the user can do something
    // else about it than about a secret that is not there.
    QCoro::Task<std::optional<std::string>> resolvedSecret(BucketConfig bucket);
    // The account's credentials, read the same way; a missing secret throws
    // S3Error::missingSecret, an unreadable keyring its KeychainError.
    QCoro::Task<S3Credentials> credentialsFor(BucketConfig bucket);
    // The same two reads, blocking: for work that already runs in the background.
    static std::optional<std::string> storedSecret(const KeychainSecretStore& store, const BucketConfig& bucket);
    static S3Credentials storedCredentials(const KeychainSecretStore& store, const BucketConfig& bucket);
    // The key as the browser names it inside the current folder.
    std::string objectName(const std::string& key) const;
    // Posts one desktop notification and returns at once; failures are silent.
    void notify(const QString& title, const QString& body);
    // The application's one debug log, "corvane.log" in the home folder, made on
    // first use; and the logger that writes the storage client's lines into it.
    static RotatingLogFile& logFile();
    static S3Client::Logger makeFileLogger();
    // The private per-user folder for opened objects, previews, pastes and drags.
    const PrivateFolder& privateFolder() const { return m_privateFolder; }
    // The desktop services of the window layer; a headless stand-in until one is set.
    UiServices& ui() const { return *m_ui; }
    // Not owned; must outlive the state. Null puts the headless stand-in back.
    void setUiServices(UiServices* services);

    // ---- Start-up (AppStateStartup.cpp) ----

    // Reads the configuration and the keyring, opens the first bucket and starts
    // the bucket sync; once per process, later calls return at once. A file that
    // cannot be read is kept aside (configReadFailure says where) and start-up ends
    // there, on the defaults, in the language of the environment where it names one
    // (L10n::environmentLanguageCode): the file cannot say which.
    QCoro::Task<> loadIfNeeded();
    // Why start-up found no accounts, when the configuration could not be read; none
    // otherwise. Kept for the process: the file stays where it says.
    const std::optional<ConfigReadFailure>& configReadFailure() const { return m_configReadFailure; }
    // Opens the folder that holds the user's unreadable configuration (its copy) with
    // the desktop's file manager; a desktop that cannot is told in a toast.
    QCoro::Task<> openConfigReadFailureFolder();
    // Whether start-up has ended (loadFinished was sent): from then on the language,
    // the accounts and the first bucket are the stored ones.
    bool hasLoaded() const { return m_hasLoaded; }
    // Moves the CDN token keys of buckets whose ID changed to their new items, off
    // the main thread. A key is moved only when it could be read and its new item
    // could be read too (absent or not): an unreadable item is never deleted nor
    // overwritten. Returns the old items that were left in place for that reason.
    QCoro::Task<std::set<std::string>> applyCDNKeyMoves(std::vector<CDNKeyMove> moves);

    // ---- Bucket sync and connection test (AppStateSync.cpp) ----

    // A sync starts this long after the previous one has ended.
    static constexpr std::chrono::milliseconds bucketSyncInterval{std::chrono::seconds(60)};
    // Syncs now and then again bucketSyncInterval after each sync has ended; a
    // second call replaces the running timer.
    void startSyncTimer();
    // Lists the buckets of every account that has a stored secret, one account after
    // another, and writes the changed bucket lists into the configuration (by profile
    // ID, into the configuration as it is once all listings are in; saved only when a
    // list changed). An account whose listing fails keeps its list. A selected bucket
    // that is gone gives way to the first bucket. Returns at once while a sync runs.
    // (Virtual so that tests of the timer can watch it.)
    virtual QCoro::Task<> syncAllBuckets();
    // Lists the root folder of the bucket (every page) under the "Loading" status and
    // toasts the result: "connection_ok", or the error's description.
    QCoro::Task<ConnectionTestOutcome> testConnection(BucketConfig bucket);

    // ---- Reloads after changes (AppStateRefresh.cpp) ----

    // Lists the current folder again and recounts the usage of the bucket that
    // changed (the selected one when none is named), at once.
    // (Virtual, as refreshAfterTransfers below: tests count what the transfer queue
    // asks for.)
    virtual void reloadAfterMutation(std::optional<Uuid> changedBucketID = std::nullopt);
    // The user's Refresh (toolbar, menu): the folder is listed and the usage counted
    // again.
    void refresh();
    // The reload the transfer queue asks for once it has drained after a task
    // changed the bucket on screen; deferred while an inline rename is open.
    virtual void refreshAfterTransfers();
    // Shows the inspector for the current selection: the folder or empty state, or
    // the object's details and preview when the preview pane is shown.
    QCoro::Task<> refreshInspector();

    // ---- Object details and inline preview (AppStateInspector.cpp) ----

    // Reads the object's stored headers and shows them while the inspector still
    // shows that object.
    QCoro::Task<> loadObjectDetails(ObjectItem item);
    // Prepares the object's preview; publishes only while the inspector's epoch is
    // still `epoch`.
    QCoro::Task<> loadInlinePreview(ObjectItem item, int epoch);
    // Shows or hides the preview pane; showing it refreshes the inspector.
    void togglePreviewPanel();

    // ---- Rename and move (AppStateRename.cpp) ----

    // Opens the rename/move sheet for the selection.
    void startRenameMove();
    // Queues the rename of one row, edited in place, to `newName` in its folder.
    void renameInPlace(const std::string& newName, const std::string& sourceKey,
                       std::optional<std::int64_t> knownSize);
    // Closes the sheet and queues the move of the selection's first entry.
    void moveSelectedObject(const std::string& destination);

    // ---- Unfinished multipart uploads (AppStateMultipart.cpp) ----

    // Resets the list, shows the sheet and loads the first page.
    void openMultipartUploads();
    void reloadMultipartUploads();
    // Aborts the listed uploads whose IDs are selected, in list order.
    void abortSelectedUploads();
    // Aborts the given uploads, one after the other, until one fails; only those
    // aborted leave the list.
    void abort(std::vector<MultipartUpload> uploads);
    // Appends the next page of the list, when there is one and none is loading.
    void loadMoreMultipartUploads();

    // ---- Share links (AppStateShare.cpp) ----

    // The kind the share sheet preselects for the selected bucket (reads the keyring).
    QCoro::Task<ShareOption> preferredShareOption();
    // The link's absolute URL, or nothing when it cannot be made. Presigned and CDN
    // token links read the keyring: one that cannot be read throws its KeychainError.
    QCoro::Task<std::optional<std::string>> shareLink(ShareLinkKind kind, ObjectItem object,
                                                      std::optional<Uuid> domainID, std::int64_t expiresSeconds,
                                                      std::int64_t maxRequests, std::int64_t cdnTTLSeconds);

    // ---- Metadata editing (AppStateMetadata.cpp) ----

    // Opens the metadata editor with the inspected object's user metadata, once its
    // details have been read (a toast says why not before).
    void startEditMetadata();
    // Writes the draft as the user metadata of the object it was read from, while that
    // object is still the inspected one; returns at once.
    void saveMetadata();

    // ---- Preferences and favourites (AppStatePreferences.cpp) ----

    // Every change below is saved at once.

    // Adds the bucket in front of the favourites, or removes every mention of it.
    void toggleFavoriteBucket(const Uuid& id);
    // For a folder of the selected bucket (never its root): removes the first
    // favourite of it, or adds one in front.
    void toggleFavoriteDirectory(const std::string& prefix);
    // Removes every favourite of the item's bucket and prefix.
    void removeFavoriteDirectory(const FavoriteDirectoryItem& item);
    // Switches the text tables at once, notifies even for the same code, and keeps it.
    void setLanguage(std::string languageCode);
    // Attaches the file logger to the storage client, or detaches it, and keeps the switch.
    void setDebugLogging(bool enabled);
    // Largest object previewed, in whole MiB, kept within 1 to 2048.
    void setPreviewSizeLimitMB(std::int64_t megabytes);
    // Multipart part size in MiB, kept within 10 to 1024 and snapped down to steps of 5.
    void setMultipartPartSizeMB(std::int64_t megabytes);
    // Hides every sheet and drops a parked upload; nothing else changes.
    void closeAllSheets();

    // ---- Operation history (AppStateHistory.cpp) ----

    // At most this many entries are kept, newest first.
    static constexpr std::size_t historyLimit = 100;
    // A burst of entries reaches the configuration in one save, this long after its first.
    static constexpr std::chrono::milliseconds historyFlushDelay{800};

    // Keeps one entry of the operation history; entries reach the configuration
    // 0.8 s later in one save, or at the next flushHistory().
    void recordHistory(const QString& action, const QString& detail, const std::string& bucketName,
                       bool succeeded, std::optional<std::int64_t> bytes = std::nullopt,
                       std::optional<double> durationSeconds = std::nullopt);
    // Writes the buffered entries now (before export, import and at quit); nothing is
    // saved when none are buffered.
    void flushHistory();
    // The history as it will be written: the buffered entries, then the configuration's,
    // newest first and at most historyLimit. Writes nothing.
    std::vector<OperationHistoryEntry> historyEntries() const;

    // ---- Upload conflict keys and clipboard images (AppStateUploadConflicts.cpp) ----

    // The keys an upload into the selected bucket must treat as taken: the listing
    // on screen, plus what the queue has changed since it was taken (succeeded
    // uploads, and renames and moves not failed). Full keys, so the target folder
    // does not matter; it is taken for the callers' sake. Cheap while the listing
    // stays the same: its keys are gathered once.
    TakenKeys existingKeysForUploadConflict(const std::string& directory) const;
    // The best image the clipboard or a drop offers, in its own file format: PNG,
    // JPEG, HEIC, GIF, WebP, TIFF in this order; else any image Qt can decode, as
    // PNG; else none.
    static std::optional<ClipboardImage> clipboardImageData(const QMimeData& mimeData);

    // ---- Accounts and the settings hand-overs (AppStateAccounts.cpp) ----

    // Keyring writes of these operations run one at a time, in the order they were
    // asked for, off the main thread: a removal's clean-up never deletes a secret that
    // an add asked for later has just stored.

    // Adds the buckets and keys the add-account sheet has verified: merged into the
    // profile of the same account (the host in any letter case, the region and the
    // access key ID), whose spelling of the endpoint names the secret, or a new
    // profile. The secret is stored first; when that fails the toast says so and
    // nothing changes. Then saves, closes the sheet and shows the last of the new
    // buckets. `closeSheet` false leaves the sheets alone: the sheet that checked the
    // keys was closed meanwhile, and the one open now is another.
    QCoro::Task<> addProfile(std::string name, std::vector<std::string> bucketNames, std::string endpoint,
                             std::string region, std::string accessKeyID, std::string secretAccessKey,
                             bool closeSheet = true);
    // The profile's name afterwards: `newName` trimmed and made unique among the other
    // profiles, the old name when the text is blank, the same, or the save failed (the
    // rename is then undone), and `newName` itself for an unknown profile.
    std::string renameProfile(const Uuid& id, const std::string& newName);
    // `base`, or the first of "base (2)", "base (3)", ... that no profile is named.
    std::string uniqueProfileName(const std::string& base) const;
    // Removes the account with what only it used: its buckets' settings and
    // favourites, then (once the configuration is saved) its secret unless another
    // profile shares it, its buckets' CDN token keys and private folders. A failed
    // save undoes everything and is a toast.
    QCoro::Task<> removeProfile(Uuid id);

    // A sheet that hands over to another closes at once; the next opens this much later.
    static constexpr std::chrono::milliseconds sheetHandOverDelay{250};
    // Settings to the history (written first), to a new account, to an account's editor.
    void openHistoryFromSettings();
    void startAddingProfileFromSettings();
    void startEditingProfileFromSettings(const Uuid& id);

    // ---- The bucket form (AppStateBucketForm.cpp) ----

    // The form for a bucket, with the CDN token keys the keyring stores (read off the
    // main thread); a key that could not be read is left none.
    QCoro::Task<BucketForm> makeBucketForm(BucketConfig bucket);
    // Stores the form's display name and CDN domains, and their token keys in the
    // keyring: a typed key is stored, an emptied one or one of a removed domain
    // deleted, one the form holds no text for left alone. Then saves, closes the form
    // and shows the bucket.
    QCoro::Task<> saveBucket(BucketForm form);

    // ---- Configuration import and export (AppStateImportExport.cpp) ----

    // Writes the configuration (history included, no secret) to a file the user
    // chooses.
    QCoro::Task<> exportConfig();
    // Replaces the configuration by a file the user chooses, of any schema, after the
    // user confirms; the current file is kept as config.json.before-import.bak.
    QCoro::Task<> importConfig();
    // The file as a configuration at the current schema; none when it holds no
    // account or comes from a newer schema. Throws what decoding throws.
    static std::optional<ImportedConfig> parseImportedConfig(std::string_view bytes);
    // ---- Deletes, downloads, new folders and opening objects (AppStateDeletes.cpp,
    //      AppStateDownloads.cpp, AppStateFolders.cpp) ----

    // The delete of what is selected now, for the confirmation to show and to perform
    // later; none when nothing is selected.
    std::optional<DeleteRequest> makeDeleteRequest() const;
    // The question the confirmation asks about a request: the texts of the selection's
    // counts, and the first few names of what goes, a folder with all it holds.
    static UiServices::Alert deleteQuestion(const DeleteRequest& request);
    // Queues one delete task for the request and returns at once; clears the
    // selection when the request belongs to the bucket shown.
    void performDelete(const DeleteRequest& request);
    // Asks for a local folder and queues one download per selected object and
    // folder; ends once they are queued, or at once when the chooser is cancelled.
    QCoro::Task<> downloadSelectedObjects();
    // Creates the folder `name` (trimmed, UTF-8) inside the folder shown and selects
    // it once listed; returns at once. An invalid name gets the "invalid_name" toast.
    void createFolder(const std::string& name);
    // Whether a typed name may be one piece of a key: not empty, no "/", not "." or "..".
    static bool isValidEntryName(std::string_view name);
    // Downloads the first selected object into the private folder and hands it to the
    // desktop's default application; failures become error toasts. A few downloads go
    // at once, the others wait their turn; leaving the bucket stops them all, quietly.
    QCoro::Task<> openSelectedObject();
    // The same for the object of one row key (a listed object's key, or the row of a
    // finished upload or move), whatever is selected; nothing when it stands for none.
    QCoro::Task<> openObject(std::string rowKey);
    // Hands a file downloaded from a bucket to the desktop's default application; a
    // launcher, script, program or installer, or a page whose program runs its scripts
    // (HTML, SVG, XML), only once the user has said yes (Cancel is the default answer). What the desktop made of it, a failure also told as an
    // error toast; none when the user said no.
    QCoro::Task<std::optional<UiServices::LaunchOutcome>> openDownloadedFile(std::filesystem::path file);
    // The bucket's preview cache in the private folder, made (private) when missing.
    // Throws PrivateFolderError or std::filesystem::filesystem_error.
    std::filesystem::path previewCacheFolder(const BucketConfig& bucket) const;
    // ---- Uploads and upload conflicts (AppStateUploads.cpp) ----

    // The upload command: asks for files, or for a folder (the desktop's chooser
    // takes one kind at a time), and uploads them into the folder shown, asking
    // about existing keys. Nothing without a selected bucket or when cancelled.
    void upload(UploadChooser chooser);
    // Uploads local files and folders into the folder shown. `replace` queues them at
    // once; the other modes first look up which of their keys exist already.
    void uploadFiles(std::vector<std::filesystem::path> files, UploadConflictMode mode);
    // Queues the upload, or under `ask` with a key that exists parks it in the
    // pending fields and opens the conflict sheet; under `skip` with nothing left,
    // says how many files were skipped. The conflict sheet calls it with the pending
    // fields and the user's choice. The files are looked at off the main thread.
    void enqueueUploads(std::vector<std::filesystem::path> urls, std::string directory, UploadConflictMode mode,
                        KeySet existingKeys, std::optional<Uuid> bucketID);
    // Forgets the upload parked for the conflict sheet.
    void clearPendingUpload();

    // ---- Paste and drop (AppStatePaste.cpp) ----

    // The paste command: what the clipboard holds, through the desktop services.
    void pasteFromClipboard();
    // Uploads what was pasted into the folder shown: its files (asking about
    // existing keys), else its image, else its text, each written to a file of its
    // own first and uploaded under a free name; a beep when there is nothing.
    void paste(const UiServices::ClipboardContents& contents);
    // Files dropped on the browser, as the window layer found them in the drop.
    // False (refused) without a selected bucket or without files.
    bool handleDrop(std::vector<std::filesystem::path> files);

    // ---- Copying objects out to the clipboard (AppStateClipboardCopy.cpp) ----

    // A clipboard manager asks for whatever is copied at once, which downloads it: a
    // copy of more objects or bytes than these asks the user first.
    static constexpr std::size_t clipboardCopyObjectLimit = 1000;
    static constexpr std::int64_t clipboardCopyByteLimit = std::int64_t{100} * 1024 * 1024;
    // Whether a copy of `objects` objects of `bytes` bytes and of the folders
    // `folderPrefixes` of `bucket` may go to the clipboard: true at once when it stays
    // within the limits, else the user's answer. The folders are counted by listing
    // them, only until the limits are passed; a folder that cannot be listed (a
    // listing that would never end among them) counts as nothing (the paste then tells
    // why it failed). Leaving the bucket, or quitting, stops the count and gives false.
    QCoro::Task<bool> confirmClipboardCopy(BucketConfig bucket, std::size_t objects, std::int64_t bytes,
                                           std::vector<std::string> folderPrefixes);

signals:
    void configChanged();
    void loadFinished();
    void configReadFailureChanged();
    void languageCodeChanged();
    void selectedBucketIDChanged();
    void objectsChanged();
    void prefixesChanged();
    void currentPrefixChanged();
    void searchTextChanged();
    void isLoadingChanged();
    void statusTextChanged();
    void bucketUsageChanged();
    void usageCountChanged();
    void bucketUsageCacheChanged();
    void hasMoreObjectsChanged();
    void isLoadingMoreChanged();
    void isSearchingChanged();
    void listingFailureChanged();
    void selectedObjectKeyChanged();
    void selectedObjectKeysChanged();
    void revealKeyChanged();
    void objectDetailsChanged();
    void inlinePreviewStateChanged();
    void previewDownloadFractionChanged();
    void showingPreviewChanged();
    void showingAppSettingsChanged();
    void showingBucketEditorChanged();
    void showingAddBucketEditorChanged();
    void showingDeleteConfirmChanged();
    void showingNewFolderChanged();
    void showingRenameMoveChanged();
    void showingShareSheetChanged();
    void showingEditMetadataChanged();
    void showingHistoryChanged();
    void showingUploadConflictChanged();
    void showingTempFilesChanged();
    void showingAbortConfirmChanged();
    void isDropTargetedChanged();
    void editingProfileIDChanged();
    void editingBucketChanged();
    void moveDestinationKeyChanged();
    void metadataDraftChanged();
    void pendingUploadURLsChanged();
    void multipartUploadsChanged();
    void selectedUploadIDsChanged();
    void isLoadingUploadsChanged();
    void hasMoreUploadsChanged();
    void isSyncingBucketsChanged();

    // A transient message for the browser to show as a toast.
    void toastRequested(const tarn::ToastMessage& message);
    // A short text for the bubble at the browser's status indicator.
    void bubbleRequested(const QString& text);

private:
    friend struct AppStateTestAccess;

    // A bucket of a profile as the window shows it: its ID and the user's settings for it.
    BucketConfig bucketOf(const StorageProfile& profile, const std::string& name, const Uuid& id) const;

    // Setters of the fields only the operations write.
    void setSelectedBucketID(std::optional<Uuid> selectedBucketID);
    void setObjects(std::vector<ObjectItem> objects);
    void setPrefixes(std::vector<ObjectPrefix> prefixes);
    // With the index of the entries, made where they were fetched.
    void setObjects(ObjectList objects, ListingIndex index);
    void setPrefixes(ChunkedList<ObjectPrefix> prefixes, ListingIndex index);
    // Lets go of a whole listing on the pool's thread, not on this one.
    template <class T>
    void discardInBackground(T doomed);
    void setCurrentPrefix(std::string currentPrefix);
    void setIsLoading(bool isLoading);
    void setBucketUsage(std::optional<BucketUsage> bucketUsage);
    void setUsageCount(UsageCount usageCount);
    void setBucketUsageCache(BucketUsageCache bucketUsageCache);
    void setHasMoreObjects(bool hasMoreObjects);
    void setIsLoadingMore(bool isLoadingMore);
    void setIsSearching(bool isSearching);
    void setListingFailure(QString listingFailure);
    void setObjectDetails(std::optional<ObjectDetails> objectDetails);
    void setInlinePreviewState(InlinePreviewState inlinePreviewState);
    void setPreviewDownloadFraction(double previewDownloadFraction);
    void setShowingPreview(bool showingPreview);
    void setPendingUploadURLs(std::vector<std::filesystem::path> pendingUploadURLs);
    void setMultipartUploads(std::vector<MultipartUpload> multipartUploads);
    void setIsLoadingUploads(bool isLoadingUploads);
    void setHasMoreUploads(bool hasMoreUploads);
    void setIsSyncingBuckets(bool isSyncingBuckets);

    // Every assignment publishes, equal value or not.
    template <class T>
    void publish(T& field, T value, void (AppState::*changed)()) {
        field = std::move(value);
        emit(this->*changed)();
    }

    // The keyring writes of the account operations, in order (see above).
    template <class F>
    QCoro::Task<std::invoke_result_t<std::remove_reference_t<F>&>> inKeyringOrder(F&& work) {
        return tarn::inBackground(m_keyringWrites, std::forward<F>(work));
    }
    // A line of the debug log, written only while debug logging is on.
    void debugLog(const std::string& line) const;
    // Opens the sheet whose flag `show` sets, sheetHandOverDelay from now.
    QCoro::Task<> showAfterHandOver(void (AppState::*show)(bool));
    // Import steps: the user's confirmation; the replacement (file first, memory after),
    // which throws what the backup or the save throws; the closing report of the
    // secrets this computer lacks for the new configuration.
    // With `turnsOnLogging`, the question also says that the file switches the debug log on.
    QCoro::Task<bool> confirmImport(std::size_t accountCount, bool turnsOnLogging);
    QCoro::Task<> applyImportedConfig(AppConfig config, std::vector<CDNKeyMove> cdnMoves);
    QCoro::Task<> reportImportResult();
    // The bucket form's token keys, written before its settings change (blocking).
    // `previous` are the bucket's domains before the save. Every change is tried; the
    // first failure is thrown after them.
    static void persistCDNKeys(KeychainSecretStore& store, const BucketForm& form, const Uuid& bucketID,
                               const std::vector<PublicDomain>& previous);
    // The upload paths: the chooser, then the probe of existing keys, then the
    // look at the files and the decision.
    QCoro::Task<> chooseAndUpload(UploadChooser chooser, BucketConfig bucket, std::string directory);
    // Each upload the user hands over takes its place in the queue at once (`place`).
    QCoro::Task<> probeAndEnqueue(UploadPlace place, std::vector<std::filesystem::path> urls, BucketConfig bucket,
                                  std::string directory, UploadConflictMode mode);
    QCoro::Task<KeySet> probeExistingKeys(std::vector<std::filesystem::path> topLevel, std::string directory,
                                          BucketConfig bucket);
    QCoro::Task<> planAndEnqueue(UploadPlace place, std::vector<std::filesystem::path> urls, std::string directory,
                                 UploadConflictMode mode, TakenKeys taken, std::optional<Uuid> bucketID);
    // Writes pasted bytes to a file of their own and uploads it under a free name.
    void uploadClipboardData(QByteArray data, const std::string& fileExtension);
    QCoro::Task<> uploadPastedFile(UploadPlace place, QByteArray data, std::string fileName, BucketConfig bucket,
                                   std::string directory);

    // The one pending history flush: waits historyFlushDelay, then writes.
    QCoro::Task<> flushHistoryLater(std::stop_token stop);
    // Moves the buffered entries in front of the configuration's history; false when
    // there were none.
    bool takeHistoryBuffer();
    // A destroyed state still keeps its last entries, written without any signal.
    void flushHistoryAtExit();

    // The transfer tasks, without making the queue.
    const std::vector<TransferTask>& transferTasks() const;

    // Restarts the debounced search; runSearch waits and then lists.
    void scheduleSearch();
    QCoro::Task<> runSearch(std::stop_token stop);
    // Sets the search text to "" without the search listing again.
    void clearSearchQuietly();

    // A move of the user to `directory` (a bucket switch or a folder change): from
    // now on only listings started after it may be shown.
    void beginNavigation(std::string directory);
    // The common move of the folder navigation.
    void navigate(std::string prefix);
    void stepThroughHistory(std::vector<std::string>& from, std::vector<std::string>& to);
    // Why a first-page listing of `bucket` failed, as the browser shows it in place of
    // the rows.
    QString listingFailureText(const BucketConfig& bucket, const std::exception_ptr& error) const;
    // What to do for a bucket whose account's secret is not in the keyring.
    QString missingSecretText(const BucketConfig& bucket) const;
    // The listing operation of loadDirectory, run under run(); its request ends when
    // `stop` is requested.
    QCoro::Task<> listFirstPage(BucketConfig bucket, std::string directory, std::string listPrefix, TimePoint listedAt,
                                int session, int navigation, std::stop_token stop);
    // Selects the key a reload was asked to select, when the new listing has it.
    void applyPendingSelection();
    // The credentials the further pages of one listing are signed with: read from the
    // keyring for the first of them, on the pages' lane, and kept for the rest. A
    // folder of a million objects comes in two thousand pages, and a keyring call for
    // each cost the lane a third of its time and the session bus and keyring as much
    // again. Made anew for another listing or bucket, after a change of the
    // configuration and after a page failed; only the lane touches what it holds.
    struct PagingSecret {
        std::uint64_t generation = 0;
        Uuid bucketID;
        std::optional<S3Credentials> credentials;
    };
    // Writes `config` on m_configWrites; a failure becomes an error toast.
    QCoro::Task<> writeConfig(std::shared_ptr<const AppConfig> config);
    // Loads further pages until one is merged, paging ends or `stop` is requested.
    QCoro::Task<> loadNextPage(BucketConfig bucket, std::string listPrefix, std::optional<std::string> token,
                               ListingBasis basis, std::shared_ptr<PagingSecret> secret, std::stop_token stop);
    // The listing as it is, for sorting out a further page elsewhere.
    ListingBasis listingBasis() const;
    // Appends the entries of a further page that the listing does not show yet.
    void appendPage(S3Listing page);
    // Takes what the listing keeps; the rest stays in `page`.
    void appendPage(ListingPage& page);
    // Where paging goes after `page`, the first page or a further one: the next
    // page's token, or the end of paging, told as incomplete when the server cannot
    // be paged on.
    void settlePaging(const PagingGuard::Continuation& page);
    // Ends paging of a listing that `error` keeps from going on: the folder is told
    // to be listed incompletely, with how much of it is shown.
    void endPagingIncomplete(const std::exception_ptr& error);
    // The position of a listed object or folder by its key.
    std::optional<std::size_t> listedObject(std::string_view key) const;
    std::optional<std::size_t> listedPrefix(std::string_view key) const;
    // The keys of the listed objects, shared until the listing changes.
    std::shared_ptr<const KeySet> listedKeys() const;
    // The positions of the listed objects and folders selected: the selection's runs
    // (while they are of the listing shown) and the entries its keys name.
    PositionRanges selectedObjectPositions() const;
    PositionRanges selectedPrefixPositions() const;
    // The objects and folders that the selected rows of transfer tasks stand for.
    std::vector<ObjectItem> selectedTaskObjects() const;
    std::vector<ObjectPrefix> selectedTaskFolders() const;
    // The objects the rows of these keys stand for among the transfer tasks.
    std::vector<ObjectItem> taskObjectsOf(const KeySet& keys) const;
    // Counts the bucket's usage in the background, in place of any count under way.
    void startUsageCount(const BucketConfig& bucket);
    QCoro::Task<> countBucketUsage(BucketConfig bucket, std::stop_token stop);
    // Whether usage figures are never counted for the bucket (the maker's service).
    static bool hasServiceUsage(const BucketConfig& bucket);
    // The creation of a folder marker under run(), then the reload that selects it.
    // `sent` once its request goes out, `created` once it is answered as made.
    QCoro::Task<> createFolderIn(BucketConfig bucket, std::string name, std::string prefix);
    QCoro::Task<> putFolderMarker(BucketConfig bucket, std::string name, std::string prefix, bool* sent,
                                  bool* created);
    // The opening of one object, run under run().
    QCoro::Task<> downloadAndOpen(BucketConfig bucket, ObjectItem object);
    // Opens the first of the objects in the selected bucket.
    QCoro::Task<> openFirst(std::vector<ObjectItem> objects);

    // Renames and moves (AppStateRename.cpp). A rename task is queued only once its
    // destination is known to be free: from what the state holds, or else by asking
    // the server (probeAndQueueRename). `inPlace`: edited in the browser's row.
    enum class DestinationState { free, taken, unknown };
    DestinationState destinationState(const RenameSpec& rename) const;
    QCoro::Task<> probeAndQueueRename(BucketConfig bucket, TransferTask task, bool inPlace);
    void checkAndQueueRename(TransferTask task, bool inPlace);
    void queueRename(TransferTask task, bool inPlace, const BucketConfig& bucket, bool select);
    std::int64_t objectSizeForRename(const std::string& sourceKey) const;
    // Gives the cached preview of `from` the name of `to` as well, in the background.
    void migratePreviewCache(const BucketConfig& bucket, const std::string& from, const std::string& to,
                             std::int64_t size, const std::optional<std::string>& eTag);
    QCoro::Task<> copyCachedPreview(Uuid bucketID, std::string sourceName, std::string targetName);

    // Start-up's steps (AppStateStartup.cpp). Accounts in `spared` hold a secret
    // start-up could not read or copy: the clean-up leaves them for a later start.
    void keepUnreadableConfig(const std::exception& readError);
    QCoro::Task<> migrateAndCleanupSecrets(std::set<std::string> spared);
    // The sync's steps (AppStateSync.cpp).
    QCoro::Task<> runSyncTimer(std::stop_token stop);
    void reselectAfterSync();
    QCoro::Task<> checkConnection(BucketConfig bucket, std::shared_ptr<ConnectionTestOutcome> outcome);

    // Inspector previews (AppStateInspector.cpp). Whether the object of `key` is still
    // the one inspected under `epoch`: results of older refreshes are dropped.
    bool isInspected(const std::string& key, int epoch) const;
    // Starts a new epoch of the inspector and stops the work of the one before.
    int nextInspectorEpoch();
    // The inspector's blocking calls, in their own pool (see m_previewWork).
    template <class F>
    QCoro::Task<std::invoke_result_t<std::remove_reference_t<F>&>> inPreviewLane(F&& work) {
        return tarn::inBackground(m_previewWork, std::forward<F>(work));
    }
    bool looksLikeImage(const ObjectItem& item) const;
    // The preview of `item` when its key, its stored type and its listed size decide
    // it without fetching anything: a type no view shows, or a size over the limit.
    // None when it is to be fetched, streamed or resized.
    std::optional<InlinePreviewState> previewWithoutFetching(const ObjectItem& item,
                                                            std::optional<std::string_view> storedType) const;
    // Whether the bucket's server renders the image service's resized images; other
    // servers ignore the request and send the whole original.
    static bool hasImageService(const BucketConfig& bucket);
    // The object's copy in the preview cache, downloaded unless a copy of its size is
    // there; with `progressEpoch`, the download's progress is shown while current.
    // Requests end when `stop` is requested.
    QCoro::Task<std::filesystem::path> previewObjectURL(ObjectItem item, BucketConfig bucket,
                                                        std::optional<int> progressEpoch, std::stop_token stop);
    // The image service's resized image of the object, fetched anew into the cache.
    QCoro::Task<std::filesystem::path> glintPreviewURL(ObjectItem item, BucketConfig bucket, std::stop_token stop);
    // Whether the image file decodes (off the main thread).
    QCoro::Task<bool> decodesAsImage(std::filesystem::path file);
    // The resized image as the preview of `item`, when it decodes; else "unsupported".
    // When it cannot be fetched: `whenUnavailable`, or else the fetch's failure.
    QCoro::Task<> showResizedImage(ObjectItem item, BucketConfig bucket, int epoch, std::stop_token stop,
                                   std::optional<InlinePreviewState> whenUnavailable = std::nullopt);
    // Unfinished multipart uploads (AppStateMultipart.cpp): one page of the list (the
    // first again with `reset`), and the aborts, which note each upload aborted.
    QCoro::Task<> loadMultipartUploads(bool reset);
    // Tells that the list of unfinished uploads ends where the server could not be
    // paged on, with how many are listed.
    void endUploadsPaging(ListingPagingError::Reason reason);
    // Their work runs on the sheet's own lane and ends at `stop` (the sheet closed, the
    // bucket left).
    QCoro::Task<> abortUploads(BucketConfig bucket, std::vector<MultipartUpload> uploads, std::stop_token stop);
    QCoro::Task<> abortEach(BucketConfig bucket, std::vector<MultipartUpload> uploads, std::stop_token stop,
                            UploadSelection* aborted, std::exception_ptr* failure);
    // Stops the sheet's work: its page loads and aborts.
    void stopMultipartWork();
    // Metadata editing (AppStateMetadata.cpp): the write and the reload of the details.
    QCoro::Task<> writeMetadata(BucketConfig bucket, ObjectItem object, std::map<std::string, std::string> metadata,
                                std::optional<std::string> contentType);

    ConfigStore& m_configStore;
    KeychainSecretStore& m_secretStore;
    S3Client& m_client;

    // Configuration and language.
    AppConfig m_config;
    std::string m_languageCode;
    bool m_didLoad = false;
    bool m_hasLoaded = false;
    std::optional<ConfigReadFailure> m_configReadFailure;

    // Listing and navigation.
    std::optional<Uuid> m_selectedBucketID;
    // Where in the configuration the selected bucket was found last (profile << 32 |
    // bucket): selectedBucket() looks there first.
    mutable std::atomic<std::uint64_t> m_selectedBucketPlace{0};
    std::optional<Uuid> m_listingBucketID;
    int m_bucketSession = 0;  // a listing started under another session is dropped
    int m_navigation = 0;     // a listing started before the newest navigation is dropped
    // The folder the newest navigation opens: currentPrefix once its listing has
    // been shown or has failed. Reloads list it, so that a reload while a folder
    // opens does not bring the previous folder back.
    std::string m_navigationTarget;
    ObjectList m_objects;
    ChunkedList<ObjectPrefix> m_prefixes;
    std::uint64_t m_listingGeneration = 0;
    ListingIndex m_objectIndex;
    ListingIndex m_prefixIndex;
    // listedKeys(): the set, and the listing generation and object count it covers.
    mutable std::shared_ptr<KeySet> m_listedKeys;
    mutable std::uint64_t m_listedKeysGeneration = 0;
    mutable std::size_t m_listedKeysCount = 0;
    std::string m_currentPrefix;
    std::string m_searchText;
    bool m_isLoading = false;
    QString m_statusText;
    std::optional<BucketUsage> m_bucketUsage;
    BucketUsageCache m_bucketUsageCache;
    bool m_hasMoreObjects = false;
    bool m_isLoadingMore = false;
    bool m_isSearching = false;
    QString m_listingFailure;
    std::vector<std::string> m_backStack;
    std::vector<std::string> m_forwardStack;
    std::optional<std::string> m_nextPageToken;
    // Follows the pages of the listing shown, from its first page on.
    PagingGuard m_pagingGuard;
    std::stop_source m_searchStop;
    // Stopped by the next listing: a listing of what the user has left would only hold
    // a thread that the listing of what is shown now needs.
    std::stop_source m_listingStop;
    int m_searchListings = 0;  // searches whose listing is under way
    std::stop_source m_loadMoreStop;
    std::shared_ptr<PagingSecret> m_pagingSecret;
    // How a further page is listed, when not by the client (tests that put the
    // listing's pages in place themselves). Called on a worker thread.
    std::function<S3Listing(std::stop_token)> m_listFurtherPage;
    std::stop_source m_usageStop;
    std::optional<Uuid> m_usageBucketID;  // the bucket whose usage is being counted
    UsageCount m_usageCount = UsageCount::none;
    // Stopped when the state goes; for core calls no other handle cancels.
    std::stop_source m_lifetimeStop;
    bool m_suppressSearchReload = false;  // navigation clears the search without a listing
    int m_runningOperations = 0;

    // Selection.
    std::optional<std::string> m_selectedObjectKey;
    ListingSelection m_selection;
    std::optional<std::string> m_revealKey;
    std::optional<std::string> m_pendingSelectKey;  // selected by the next listing
    bool m_pendingSelectShouldReveal = false;
    bool m_isInlineRenaming = false;

    // Inspector and preview.
    std::optional<ObjectDetails> m_objectDetails;
    InlinePreviewState m_inlinePreviewState;
    double m_previewDownloadFraction = 0;
    bool m_showingPreview = true;
    int m_inspectorEpoch = 0;  // a preview started under another epoch is dropped
    // Stopped with its epoch: the work of an object no longer inspected stops.
    std::stop_source m_inspectorStop;
    // Stopped when the user leaves the bucket: the objects being opened there are no
    // longer wanted, and their downloads must not keep the open lane's threads.
    std::stop_source m_openStop;

    // Sheets and their companions.
    bool m_showingAppSettings = false;
    bool m_showingBucketEditor = false;
    bool m_showingAddBucketEditor = false;
    bool m_showingDeleteConfirm = false;
    bool m_showingNewFolder = false;
    bool m_showingRenameMove = false;
    bool m_showingShareSheet = false;
    bool m_showingEditMetadata = false;
    bool m_showingHistory = false;
    bool m_showingUploadConflict = false;
    bool m_showingTempFiles = false;
    bool m_showingAbortConfirm = false;
    bool m_isDropTargeted = false;
    std::optional<Uuid> m_editingProfileID;
    std::optional<BucketConfig> m_editingBucket;
    std::string m_moveDestinationKey;
    std::vector<MetadataPair> m_metadataDraft;
    // The details the draft was read from, and their bucket: a save writes only there.
    std::optional<ObjectDetails> m_metadataDraftSource;
    std::optional<Uuid> m_metadataDraftBucketID;
    std::vector<std::filesystem::path> m_pendingUploadURLs;
    std::string m_pendingUploadDirectory;
    KeySet m_pendingUploadExistingKeys;
    std::optional<Uuid> m_pendingUploadBucketID;
    int m_pendingUploadConflicts = 0;
    std::vector<std::string> m_pendingUploadConflictNames;

    // Unfinished multipart uploads.
    std::vector<MultipartUpload> m_multipartUploads;
    UploadSelection m_selectedUploadIDs;
    bool m_isLoadingUploads = false;
    bool m_hasMoreUploads = false;
    std::optional<std::string> m_uploadsKeyMarker;
    std::optional<std::string> m_uploadsUploadIdMarker;
    int m_uploadsLoad = 0;  // a page of an older load is dropped
    // Stopped when the sheet closes or the user leaves the bucket: a server's listing
    // can keep an abort's check going for as long as the bounds allow.
    std::stop_source m_multipartStop;

    // Bucket sync, transfers and history.
    bool m_isSyncingBuckets = false;
    std::stop_source m_syncStop;
    std::chrono::milliseconds m_syncInterval = bucketSyncInterval;
    std::unique_ptr<TransferCenter> m_transfers;
    bool m_refreshAfterTransfersPending = false;
    std::vector<OperationHistoryEntry> m_historyBuffer;  // newest first
    // Holds a stop state exactly while a flush is pending.
    std::stop_source m_historyFlushStop{std::nostopstate};

    // Services.
    PrivateFolder m_privateFolder;
    // Behind a pointer: its header brings the D-Bus module into every file that
    // includes this one.
    std::unique_ptr<DesktopNotifier> m_notifier;
    std::unique_ptr<UiServices> m_headlessUi;
    UiServices* m_ui;
    // What of the keyring is still needed, for the clean-up on the keyring's thread.
    KeyringReferences m_keyringReferences;
    // One thread: the keyring writes of the account operations, in order.
    QThreadPool m_keyringWrites;
    // One thread: the configuration's writes, in order (see saveConfig).
    QThreadPool m_configWrites;
    // Work that lasts as long as a server takes, and that the user can start again and
    // again, runs in pools of its own, so that however much of it waits, listings still
    // find a thread in m_workers:
    // - the walks of whole folders at a server's pace (the clipboard's counts, the keys
    //   an upload would meet);
    QThreadPool m_folderWalks;
    // - the downloads of the objects the user opens, whole objects at a link's pace;
    QThreadPool m_openWork;
    // - the metadata rewrites, each a copy of its object, which a server may take
    //   minutes over.
    QThreadPool m_metadataWrites;
    // The inspector's details, previews and image probes, for the same reason: a
    // preview of a large file on a slow link must not hold a thread a listing needs.
    QThreadPool m_previewWork;
    // Blocking core calls run here and below; declared last so that they are
    // destroyed first, waiting for their work while everything that work may touch
    // still exists.
    QThreadPool m_workers;
    // The further pages of a listing, one after the other: handed over and back for
    // every page while the user scrolls, without the pool's allocations and locks.
    WorkLane m_furtherPages{"tarn-pages"};
    // The unfinished-uploads sheet's pages and aborts, one after the other: however
    // long a server keeps them, they hold no thread a listing needs.
    WorkLane m_multipartWork{"tarn-multipart"};
};

}  // namespace tarn
