#include "ui/browser/ObjectBrowserView.h"

#include "ui/browser/BrowserRow.h"
#include "ui/browser/BrowserTableModel.h"
#include "ui/browser/ObjectTableView.h"
#include "ui/browser/RemoteObjectsMimeData.h"

#include "app/state/AppState.h"
#include "app/state/Async.h"
#include "app/text/L10n.h"
#include "core/values/SaturatingSum.h"

#include <QClipboard>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>

#include <memory>

namespace tarn {

namespace {

// What copying or dragging offers of the listed folders and objects selected, in the
// order of their rows.
std::vector<RemoteObjectsMimeData::Item> itemsOf(const ListedEntries& listed)
{
    std::vector<RemoteObjectsMimeData::Item> items;
    items.reserve(listed.folderCount() + listed.objectCount());
    for (ObjectPrefix& folder : listed.folders()) {
        items.push_back({std::move(folder.prefix), true, 0, std::nullopt});
    }
    for (ObjectItem& object : listed.objects()) {
        items.push_back({std::move(object.key), false, object.size, object.lastModified});
    }
    return items;
}

// Puts the copied objects on the clipboard once the state agrees: at once for a copy
// within its limits, after the user's yes for a larger one, which a clipboard manager
// would start downloading as soon as it appears there. The entries of a selection
// larger than a copy may hold without asking are read off the main thread: it may be
// a whole folder's.
QCoro::Task<> offerCopy(AppState& state, BucketConfig bucket, ListedEntries listed, QPointer<QWidget> dialogParent)
{
    const QPointer<AppState> alive(&state);
    std::vector<RemoteObjectsMimeData::Item> items;
    if (listed.objectCount() + listed.folderCount() <= AppState::clipboardCopyObjectLimit) {
        items = itemsOf(listed);
    } else {
        auto read = [listed = std::move(listed)] { return itemsOf(listed); };
        items = co_await state.inBackground(read);
        if (!alive || !dialogParent) {
            co_return;
        }
    }
    std::size_t objects = 0;
    std::int64_t bytes = 0;
    std::vector<std::string> folders;
    for (const RemoteObjectsMimeData::Item& item : items) {
        if (item.isFolder) {
            folders.push_back(item.key);
        } else {
            ++objects;
            // Sizes a server reports can be anything: a sum that wrapped round would
            // pass for a small copy.
            bytes = saturatingSum(bytes, item.size);
        }
    }
    QCoro::Task<bool> asking = state.confirmClipboardCopy(bucket, objects, bytes, std::move(folders));
    if (co_await asking && alive && dialogParent) {
        QGuiApplication::clipboard()->setMimeData(
            new RemoteObjectsMimeData(state, std::move(bucket), std::move(items), dialogParent));
    }
}

}  // namespace

std::optional<BucketConfig> ObjectBrowserView::listedBucket() const
{
    // The rows point into the listing of the bucket shown; another one selected
    // meanwhile (its listing not in yet) offers nothing.
    std::optional<BucketConfig> bucket = m_state.selectedBucket();
    if (!bucket || m_state.listingBucketID() != bucket->id) {
        return std::nullopt;
    }
    return bucket;
}

void ObjectBrowserView::copySelectedToPasteboard()
{
    const std::optional<BucketConfig> bucket = listedBucket();
    ListedEntries listed = m_state.selectedItems().listed;
    if (!bucket || listed.empty()) {
        m_state.ui().beep();
        return;
    }
    startDetached(offerCopy(m_state, *bucket, std::move(listed), this));
}

void ObjectBrowserView::paste()
{
    // Objects copied here are no files of this computer: pasted back they would only
    // be downloaded to be uploaded again. Nothing is pasted, and the user is told what
    // the clipboard holds and what a paste takes.
    if (const auto* copied = qobject_cast<const RemoteObjectsMimeData*>(QGuiApplication::clipboard()->mimeData())) {
        m_state.ui().beep();
        const auto count = static_cast<qint64>(copied->items().size());
        m_state.sendToast({L10n::t(L10n::countKey(QStringLiteral("paste_copied_objects"), count), count,
                                   QString::fromStdString(copied->bucket().displayName)),
                           ToastKind::error});
        return;
    }
    m_state.pasteFromClipboard();
}

void ObjectBrowserView::startDrag()
{
    const std::optional<BucketConfig> bucket = listedBucket();
    std::vector<RemoteObjectsMimeData::Item> items = itemsOf(m_state.selectedItems().listed);
    if (!bucket || items.empty()) {
        return;
    }
    auto* data = new RemoteObjectsMimeData(m_state, *bucket, std::move(items), this);
    // Qt keeps the drag until the drop target has taken what it asked for.
    auto* drag = new QDrag(m_table);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

std::vector<std::filesystem::path> ObjectBrowserView::droppedFiles(const QDropEvent& event)
{
    // Rows dragged inside this program are remote objects, not files to upload.
    const QMimeData* data = event.mimeData();
    if (event.source() != nullptr || data == nullptr || qobject_cast<const RemoteObjectsMimeData*>(data) != nullptr ||
        !data->hasUrls()) {
        return {};
    }
    std::vector<std::filesystem::path> files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            files.emplace_back(QFile::encodeName(url.toLocalFile()).toStdString());
        }
    }
    return files;
}

void ObjectBrowserView::dragEnterEvent(QDragEnterEvent* event)
{
    if (droppedFiles(*event).empty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    m_state.setIsDropTargeted(true);
}

void ObjectBrowserView::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_state.setIsDropTargeted(false);
    TintedBlurView::dragLeaveEvent(event);
}

void ObjectBrowserView::dropEvent(QDropEvent* event)
{
    m_state.setIsDropTargeted(false);
    std::vector<std::filesystem::path> files = droppedFiles(*event);
    if (files.empty() || !m_state.handleDrop(std::move(files))) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

}  // namespace tarn
