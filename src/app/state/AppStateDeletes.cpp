/*
 * Turns the current selection into a delete, in three steps: makeDeleteRequest gathers the
 * selected rows into a DeleteRequest and gives it a title, deleteQuestion builds the destructive
 * confirmation alert from that request, and performDelete queues it as a transfer task. Selected
 * rows stay in the request's listed part, and other selected items are held as plain keys and
 * prefixes.
 */
#include "app/state/AppState.h"

#include "app/text/L10n.h"
#include "app/transfers/TransferCenter.h"
#include "core/preview/ObjectPreview.h"

namespace tarn {

// Gives nothing when no bucket is listed or selected, or when nothing is selected. With more than
// one item, e.g. two files and a folder (count 3), the title is the localized "delete 3" text;
// with exactly one item, the title is that item's own name.
std::optional<DeleteRequest> AppState::makeDeleteRequest() const {
    if (!m_listingBucketID || !selectedBucket()) return std::nullopt;
    SelectedItems selected = selectedItems();
    DeleteRequest request;
    request.bucketID = *m_listingBucketID;
    request.listed = std::move(selected.listed);
    for (ObjectItem& item : selected.taskObjects) request.objectKeys.push_back(std::move(item.key));
    for (ObjectPrefix& folder : selected.taskFolders) request.folderPrefixes.push_back(std::move(folder.prefix));
    const std::size_t count = request.objectCount() + request.folderCount();
    if (count == 0) return std::nullopt;
    if (count > 1) {
        request.title = L10n::t(QStringLiteral("transfer_delete_title_multi"), count);
    } else if (request.objectCount() == 1) {
        // The single item is either in the listed part or among the plain keys, so whichever one
        // is empty points to the other.
        const std::vector<ObjectItem> listed = request.listed.objects(0, 1);
        const std::string& key = listed.empty() ? request.objectKeys.front() : listed.front().key;
        request.title = QString::fromStdString(ObjectPreview::fileName(key));
    } else {
        const std::vector<ObjectPrefix> listed = request.listed.folders(0, 1);
        const ObjectPrefix folder = listed.empty() ? ObjectPrefix{request.folderPrefixes.front()} : listed.front();
        request.title = QString::fromStdString(folder.displayName());
    }
    return request;
}

UiServices::Alert AppState::deleteQuestion(const DeleteRequest& request) {
    const std::size_t files = request.objectCount();
    const std::size_t folders = request.folderCount();
    const std::size_t count = files + folders;
    UiServices::Alert question(
        UiServices::Alert::Style::warning,
        L10n::t(count > 1 ? QStringLiteral("batch_delete_confirm_title") : QStringLiteral("delete_confirm_title")),
        deleteConfirmationMessage(files, folders), L10n::t(QStringLiteral("delete")),
        L10n::t(QStringLiteral("cancel")));
    question.destructive = true;
    // Folders first, as the table lists them; only the names shown are read from the
    // listing, however many rows are selected.
    std::vector<QString> shown;
    // Names stop being collected once shownLines are held, so the later loops add nothing past
    // that and the folders fill the list first.
    const auto add = [&shown](QString name) {
        if (shown.size() < AlertNames::shownLines) shown.push_back(std::move(name));
    };
    const auto addFolder = [&add](const ObjectPrefix& folder) {
        add(L10n::t(QStringLiteral("delete_name_folder"), QString::fromStdString(folder.displayName())));
    };
    for (const ObjectPrefix& folder : request.listed.folders(0, AlertNames::shownLines)) addFolder(folder);
    for (const std::string& prefix : request.folderPrefixes) addFolder(ObjectPrefix{prefix});
    for (const ObjectItem& object : request.listed.objects(0, AlertNames::shownLines)) {
        add(QString::fromStdString(ObjectPreview::fileName(object.key)));
    }
    for (const std::string& key : request.objectKeys) add(QString::fromStdString(ObjectPreview::fileName(key)));
    // Count is the full total of items, while shown holds at most shownLines names.
    question.named = AlertNames::firstOf(count, [&shown](std::size_t i) { return shown.at(i); });
    return question;
}

void AppState::performDelete(const DeleteRequest& request) {
    // The rows about to go must not stay selected; another bucket's selection is
    // not this request's business.
    if (request.bucketID == m_selectedBucketID) {
        // Both the single and the multiple selection are cleared, so neither can point at a row
        // that is about to be deleted.
        setSelectedObjectKey(std::nullopt);
        setSelectedObjectKeys({});
    }
    TransferTask task;
    task.id = Uuid::random();
    task.title = request.title.toStdString();
    const auto items = static_cast<qint64>(request.objectCount() + request.folderCount());
    // With a single item the task keeps the item's file name from request.title and gets no
    // localized title.
    if (items > 1) {
        // Words of the interface, not a name: shown in the language of the moment.
        task.titleText = LocalText{QStringLiteral("transfer_delete_title_multi"), {QString::number(items)}};
    }
    task.subtitle = L10n::t(L10n::countKey(QStringLiteral("transfer_delete_subtitle"), items), items);
    task.isFolder = request.folderCount() > 0;
    // The request's lists go into the task unchanged; the actual deleting happens later, when the
    // transfer queue runs this spec.
    task.spec.value = DeleteSpec{request.objectKeys, request.folderPrefixes, request.listed};
    task.bucketID = request.bucketID;
    TransferCenter& queue = transfers();
    queue.append(std::move(task));
    // This only appends and pumps, so any failure of the delete surfaces through the queue rather
    // than here.
    queue.pumpIfIdle();
}

}  // namespace tarn
