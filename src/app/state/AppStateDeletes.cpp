#include "app/state/AppState.h"

#include "app/text/L10n.h"
#include "app/transfers/TransferCenter.h"
#include "core/preview/ObjectPreview.h"

namespace tarn {

std::optional<DeleteRequest> AppState::makeDeleteRequest() const {
    if (!m_listingBucketID || !selectedBucket()) return std::nullopt;
    const std::vector<ObjectItem> objects = selectedObjects();
    const std::vector<ObjectPrefix> folders = selectedPrefixes();
    const std::size_t count = objects.size() + folders.size();
    if (count == 0) return std::nullopt;

    DeleteRequest request;
    request.bucketID = *m_listingBucketID;
    for (const ObjectItem& item : objects) request.objectKeys.push_back(item.key);
    for (const ObjectPrefix& folder : folders) request.folderPrefixes.push_back(folder.prefix);
    if (count > 1) {
        request.title = L10n::t(QStringLiteral("transfer_delete_title_multi"), count);
    } else if (!objects.empty()) {
        request.title = QString::fromStdString(ObjectPreview::fileName(objects.front().key));
    } else {
        request.title = QString::fromStdString(folders.front().displayName());
    }
    return request;
}

UiServices::Alert AppState::deleteQuestion(const DeleteRequest& request) {
    const std::vector<std::string>& keys = request.objectKeys;
    const std::vector<std::string>& folders = request.folderPrefixes;
    const std::size_t count = keys.size() + folders.size();
    UiServices::Alert question(
        UiServices::Alert::Style::warning,
        L10n::t(count > 1 ? QStringLiteral("batch_delete_confirm_title") : QStringLiteral("delete_confirm_title")),
        deleteConfirmationMessage(keys.size(), folders.size()), L10n::t(QStringLiteral("delete")),
        L10n::t(QStringLiteral("cancel")));
    question.destructive = true;
    // Folders first, as the table lists them; only the names shown are made.
    question.named = AlertNames::firstOf(count, [&keys, &folders](std::size_t i) {
        if (i < folders.size()) {
            const ObjectPrefix folder{folders[i]};
            return L10n::t(QStringLiteral("delete_name_folder"), QString::fromStdString(folder.displayName()));
        }
        return QString::fromStdString(ObjectPreview::fileName(keys[i - folders.size()]));
    });
    return question;
}

void AppState::performDelete(const DeleteRequest& request) {
    // The rows about to go must not stay selected; another bucket's selection is
    // not this request's business.
    if (request.bucketID == m_selectedBucketID) {
        setSelectedObjectKey(std::nullopt);
        setSelectedObjectKeys({});
    }
    TransferTask task;
    task.id = Uuid::random();
    task.title = request.title.toStdString();
    const auto items = static_cast<qint64>(request.objectKeys.size() + request.folderPrefixes.size());
    task.subtitle = L10n::t(L10n::countKey(QStringLiteral("transfer_delete_subtitle"), items), items);
    task.isFolder = !request.folderPrefixes.empty();
    task.spec.value = DeleteSpec{request.objectKeys, request.folderPrefixes};
    task.bucketID = request.bucketID;
    TransferCenter& queue = transfers();
    queue.append(std::move(task));
    queue.pumpIfIdle();
}

}  // namespace tarn
