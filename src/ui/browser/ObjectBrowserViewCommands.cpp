#include "ui/browser/ObjectBrowserView.h"

#include "ui/browser/BrowserItemDelegate.h"
#include "ui/browser/BrowserRow.h"
#include "ui/browser/BrowserSelection.h"
#include "ui/browser/BrowserTableModel.h"
#include "ui/browser/ObjectTableView.h"

#include "app/state/AppState.h"
#include "app/text/L10n.h"
#include "app/transfers/TransferCenter.h"
#include "ui/views/AccessKey.h"
#include "ui/views/Announcer.h"
#include "ui/views/DotBubbleView.h"
#include "ui/views/KeyboardMenu.h"
#include "ui/window/WindowCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

namespace tarn {
namespace {

// The key a finished upload or rename row stands for in its menu: the folder or
// object it made; none for any other placeholder.
struct PlaceholderTarget {
    std::string key;
    bool isFolder = false;
};

std::optional<PlaceholderTarget> placeholderTarget(const TransferTask* task)
{
    if (task == nullptr || task->state != TransferState::succeeded) {
        return std::nullopt;
    }
    if (task->kind() != TransferKind::upload && task->kind() != TransferKind::rename) {
        return std::nullopt;
    }
    return PlaceholderTarget{task->placeholderRealKey().value_or(std::string()), task->isFolder};
}

// The folder a finished folder upload or folder rename made; none for anything else.
std::optional<std::string> finishedFolder(const TransferTask* task)
{
    if (task == nullptr || task->state != TransferState::succeeded || !task->isFolder) {
        return std::nullopt;
    }
    if (const RenameSpec* rename = task->spec.rename()) {
        return rename->destination.ends_with('/') ? rename->destination : rename->destination + "/";
    }
    if (const UploadSpec* upload = task->spec.upload()) {
        return upload->directory + task->title + "/";
    }
    return std::nullopt;
}

}  // namespace

void ObjectBrowserView::installCommands()
{
    m_table->onCopy = [this] { copySelectedToPasteboard(); };
    m_table->onPaste = [this] { paste(); };
    m_table->onEnter = [this] { enterPressed(); };
    m_table->onContextMenuKey = [this] { showKeyboardContextMenu(); };
    m_table->onSelectAll = [this] { selectAllRows(); };
    // Asked on every change of the selection: answered from its first rows, not
    // from records of all of them.
    m_table->copyAllowed = [this] { return m_state.selectedObjectCount(1) > 0 || m_state.hasSelectedPrefix(); };
    m_table->pasteAllowed = [this] { return m_state.selectedBucket().has_value(); };
    m_table->onStartDrag = [this] { startDrag(); };
    connect(m_table, &QWidget::customContextMenuRequested, this, &ObjectBrowserView::showContextMenu);
    connect(m_table, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { openRow(index.row()); });

    m_delegate->onRetryTask = [this](const Uuid& id) { m_state.transfers().retry(id); };
    m_delegate->onRemoveTask = [this](const Uuid& id) { m_state.transfers().dismiss(id); };
    m_delegate->onRenameCommitted = [this](const QString& name) { commitInlineRename(name); };
    m_delegate->onRenameCancelled = [this] { cancelInlineRename(); };
    m_delegate->onSlashRefused = [this] {
        // Refused with a word at the field: a name here stays in its folder, and the
        // user who meant to move it learns where that is done.
        m_state.ui().beep();
        QWidget* field = QApplication::focusWidget();
        DotBubbleView::show(L10n::t(QStringLiteral("rename_no_slash")),
                            field != nullptr && m_table->isAncestorOf(field) ? field : m_table, this);
    };
    setAcceptDrops(true);
}

int ObjectBrowserView::keyboardRow() const
{
    const QModelIndex current = m_table->currentIndex();
    if (current.isValid() && m_table->selectionModel()->isRowSelected(current.row(), {})) {
        return current.row();
    }
    // The first selected row, from the selection's ranges: not a list of every row.
    const BrowserSelection::RowRuns selected = BrowserSelection::rowsOf(m_table->selectionModel()->selection());
    return selected.empty() ? -1 : selected.front().first;
}

void ObjectBrowserView::showKeyboardContextMenu()
{
    const int row = keyboardRow();
    QMenu* menu = contextMenuFor(row);
    if (menu == nullptr) {
        m_state.ui().beep();
        return;
    }
    m_contextMenu = menu;
    // Under the row's name, where the eye already is; the folder's menu at the top of
    // the rows.
    QPoint at(m_table->viewport()->rect().topLeft() + QPoint(12, 4));
    if (row >= 0) {
        const QModelIndex name = m_model->index(row, BrowserTableModel::nameColumn);
        m_table->scrollTo(name);
        const QRect cell = m_table->visualRect(name);
        at = cell.bottomLeft() + QPoint(cell.height(), 0);
    }
    KeyboardMenu::popUp(menu, m_table->viewport()->mapToGlobal(at));
}

void ObjectBrowserView::showContextMenu(const QPoint& position)
{
    const QModelIndex index = m_table->indexAt(position);
    QMenu* menu = contextMenuFor(index.isValid() ? index.row() : -1);
    if (menu == nullptr) {
        return;
    }
    m_contextMenu = menu;
    menu->popup(m_table->viewport()->mapToGlobal(position));
}

QMenu* ObjectBrowserView::contextMenuFor(int row)
{
    using Command = WindowCommands::Command;
    WindowCommands& window = *commands();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto add = [this](QMenu* into, const char* textKey, char letter, auto action) {
        QAction* item = into->addAction(AccessKey::marked(L10n::t(QString::fromLatin1(textKey)), QLatin1Char(letter)));
        connect(item, &QAction::triggered, this, action);
    };
    // The window's own commands, with their keys beside them, enabled for the
    // selection the menu acts on.
    const auto command = [&window](QMenu* into, Command which) { into->addAction(window.action(which)); };

    const BrowserRow* found = m_model->rowAt(row);
    if (found == nullptr) {
        window.updateEnabledStates();
        command(menu, Command::refresh);
        command(menu, Command::upload);
        command(menu, Command::newFolder);
        return menu;
    }
    if (found->kind == BrowserRow::Kind::parent) {
        // ".." stands for the folder above; its one command goes there.
        window.updateEnabledStates();
        command(menu, Command::up);
        return menu;
    }

    // A row outside the selection becomes the selection; one inside keeps it, and the
    // commands without a key of their own act on all of it.
    const std::string rowKey = m_model->key(row);
    if (!m_table->selectionModel()->isRowSelected(row, {})) {
        m_state.setSelectedObjectKeys(KeySet{rowKey});
        syncSelectionFromState();
    }
    window.updateEnabledStates();

    std::string key = rowKey;
    bool isFolder = found->kind == BrowserRow::Kind::folder;
    if (found->kind == BrowserRow::Kind::uploading) {
        const std::optional<PlaceholderTarget> target = placeholderTarget(m_model->task(row));
        if (!target) {
            delete menu;
            return nullptr;
        }
        key = target->key;
        isFolder = target->isFolder;
    }

    // Open acts on the row that was clicked, even inside a larger selection; a
    // finished upload's row stands for its object until the listing shows it.
    const auto open = [this, key, rowKey] {
        if (key.ends_with('/')) {
            m_state.enterPrefix(key);
            return;
        }
        startDetached(m_state.openObject(rowKey));
    };
    const auto copy = [this, key] { copyKey(key); };
    if (isFolder) {
        add(menu, "open", 'o', open);
        add(menu, "copy_key", 'k', copy);
        menu->addSeparator();
        add(menu, "favorite_directory", 'f', [this, key] { m_state.toggleFavoriteDirectory(key); });
        menu->addSeparator();
    } else {
        add(menu, "open", 'o', open);
        command(menu, Command::download);
        menu->addSeparator();
        add(menu, "copy_key", 'k', copy);
        add(menu, "copy_url", 'u', [this] { m_state.setShowingShareSheet(true); });
        menu->addSeparator();
    }
    command(menu, Command::renameMove);
    if (!isFolder) {
        command(menu, Command::editMetadata);
    }
    command(menu, Command::deleteSelection);
    return menu;
}

void ObjectBrowserView::openRow(int row)
{
    const BrowserRow* found = m_model->rowAt(row);
    if (found == nullptr) {
        return;
    }
    switch (found->kind) {
    case BrowserRow::Kind::parent:
        m_state.goToParent();
        break;
    case BrowserRow::Kind::folder:
        m_state.enterPrefix(m_model->key(row));
        break;
    case BrowserRow::Kind::object: {
        const std::string key = m_model->key(row);
        if (!m_table->selectionModel()->isRowSelected(row, {})) {
            m_state.setSelectedObjectKeys(KeySet{key});
        }
        startDetached(m_state.openObject(key));
        break;
    }
    case BrowserRow::Kind::uploading:
        if (const std::optional<std::string> folder = finishedFolder(m_model->task(row))) {
            m_state.enterPrefix(*folder);
        }
        break;
    }
}

void ObjectBrowserView::enterPressed()
{
    const int row = keyboardRow();
    const BrowserRow* found = m_model->rowAt(row);
    const bool opens = found != nullptr &&
                       (found->kind == BrowserRow::Kind::parent || found->kind == BrowserRow::Kind::folder ||
                        (found->kind == BrowserRow::Kind::uploading && finishedFolder(m_model->task(row))));
    if (opens) {
        openRow(row);
        return;
    }
    beginInlineRename();
}

void ObjectBrowserView::renameSelectedInPlace()
{
    m_table->setFocus(Qt::ShortcutFocusReason);
    beginInlineRename();
}

void ObjectBrowserView::copyKey(const std::string& key)
{
    std::string copied = key;
    if (copied.empty()) {
        const std::optional<ObjectItem> selected = m_state.firstSelectedObject();
        if (!selected) {
            return;
        }
        copied = selected->key;
    }
    QGuiApplication::clipboard()->setText(QString::fromStdString(copied));
    m_state.setStatusText(L10n::t(QStringLiteral("copied")));
    Announcer::say(this, L10n::t(QStringLiteral("copied")));
}

void ObjectBrowserView::beginInlineRename()
{
    if (m_editingKey) {
        return;
    }
    const int row = keyboardRow();
    const std::optional<QString> name = m_model->editableName(row);
    if (!name) {
        m_state.ui().beep();
        return;
    }

    const BrowserRow& found = *m_model->rowAt(row);
    std::optional<std::string> sourceKey;
    std::optional<std::int64_t> size;
    bool isFolder = found.kind == BrowserRow::Kind::folder;
    if (found.kind == BrowserRow::Kind::object) {
        const std::optional<ObjectItem> item = m_model->object(row);
        sourceKey = item->key;
        size = item->size;
    } else if (found.kind == BrowserRow::Kind::folder) {
        sourceKey = m_model->prefix(row)->prefix;
    } else {
        const TransferTask* task = m_model->task(row);
        sourceKey = task->placeholderRealKey();
        isFolder = task->isFolder;
        if (!isFolder) {
            size = task->bytesTotal;
        }
    }

    setEditingSession(m_model->key(row), std::move(sourceKey), size);
    const QModelIndex index = m_model->index(row, BrowserTableModel::nameColumn);
    m_table->scrollTo(index);
    static_cast<QAbstractItemView*>(m_table)->edit(index);
    auto* editor = qobject_cast<QLineEdit*>(m_table->indexWidget(index));
    if (editor == nullptr) {
        setEditingSession(std::nullopt, std::nullopt, std::nullopt);
        m_state.ui().beep();
        return;
    }
    // The name before the extension, as a file manager does; a name that only starts
    // with a dot, and a folder's name, whole.
    const QString text = editor->text();
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    if (!isFolder && dot > 0) {
        editor->setSelection(0, static_cast<int>(dot));
    } else {
        editor->selectAll();
    }
}

void ObjectBrowserView::commitInlineRename(const QString& name)
{
    if (!m_editingKey) {
        return;
    }
    const std::optional<std::string> restoreKey = m_editingKey;
    const std::string source = m_editingSourceKey.value_or(*m_editingKey);
    const std::optional<std::int64_t> size = m_editingSourceSize;
    setEditingSession(std::nullopt, std::nullopt, std::nullopt);
    finishInlineEditing(restoreKey);
    if (renameHandler) {
        renameHandler(name.toStdString(), source, size);
    } else {
        m_state.renameInPlace(name.toStdString(), source, size);
    }
}

void ObjectBrowserView::cancelInlineRename()
{
    if (!m_editingKey) {
        return;
    }
    const std::optional<std::string> restoreKey = m_editingKey;
    setEditingSession(std::nullopt, std::nullopt, std::nullopt);
    finishInlineEditing(restoreKey);
}

void ObjectBrowserView::finishInlineEditing(std::optional<std::string> restoreKey)
{
    QTimer::singleShot(0, this, [this, restoreKey = std::move(restoreKey)] {
        if (restoreKey) {
            if (const std::optional<int> row = m_model->findRow(*restoreKey)) {
                m_model->redrawRow(*row);
            }
        }
        // The keys go back to the table, unless the click that ended the edit gave
        // them to another field.
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr || focus == m_table || m_table->isAncestorOf(focus)) {
            m_table->setFocus(Qt::OtherFocusReason);
        }
    });
}

}  // namespace tarn
