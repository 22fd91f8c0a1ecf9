#include "ui/window/WindowCommands.h"

#include "app/state/AppState.h"
#include "app/state/UiServices.h"
#include "app/text/L10n.h"
#include "ui/browser/ObjectBrowserView.h"
#include "ui/icons/MingCute.h"
#include "ui/theme/TarnTheme.h"
#include "ui/views/AccessKey.h"
#include "ui/window/MainWindow.h"
#include "ui/window/PlaceTeller.h"
#include "ui/window/TripleSplitView.h"

#include <QAction>
#include <QMenu>

namespace tarn {

WindowCommands::WindowCommands(AppState& state, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_update(this, [this] { updateEnabledStates(); })
{
    const auto on = [this](QAction* action, void (WindowCommands::*slot)()) {
        connect(action, &QAction::triggered, this, slot);
    };
    // The access letters, none shared within a menu: File U F N W S A (Q), Edit (T C P A)
    // R M E D H S, View R P T H M, Go B F U; an object's menu O W K U M E D, a folder's
    // O K F M D, the listing's R U N.
    on(make(Command::back, "nav_back", 'b', "chevron.left", {Qt::ALT | Qt::Key_Left, Qt::Key_Back}),
       &WindowCommands::goBack);
    on(make(Command::forward, "nav_forward", 'f', "chevron.right", {Qt::ALT | Qt::Key_Right, Qt::Key_Forward}),
       &WindowCommands::goForward);
    on(make(Command::up, "up", 'u', "arrow.uturn.backward", {Qt::ALT | Qt::Key_Up, Qt::Key_Backspace}),
       &WindowCommands::goUp);
    on(make(Command::refresh, "refresh", 'r', "refresh_1_line", {Qt::Key_F5, Qt::CTRL | Qt::Key_R}),
       &WindowCommands::refresh);
    QAction* upload = make(Command::upload, "upload", 'u', "square.and.arrow.up");
    on(make(Command::uploadFiles, "upload_files", 'u', "doc", {Qt::CTRL | Qt::Key_U}), &WindowCommands::uploadFiles);
    on(make(Command::uploadFolder, "upload_folder", 'f', "folder", {Qt::CTRL | Qt::SHIFT | Qt::Key_U}),
       &WindowCommands::uploadFolder);
    on(make(Command::newFolder, "new_folder", 'n', "folder.badge.plus", {Qt::CTRL | Qt::SHIFT | Qt::Key_N}),
       &WindowCommands::newFolder);
    on(make(Command::download, "download", 'w', "arrow.down.circle"), &WindowCommands::download);
    on(make(Command::shareLink, "share_link", 's', "share_3_line"), &WindowCommands::shareLink);
    on(make(Command::renameInPlace, "rename", 'r', "pencil", {Qt::Key_F2}), &WindowCommands::renameInPlace);
    on(make(Command::renameMove, "rename_move", 'm', "pencil"), &WindowCommands::renameMove);
    on(make(Command::deleteSelection, "delete", 'd', "trash", {Qt::Key_Delete}), &WindowCommands::deleteSelection);
    on(make(Command::editMetadata, "edit_metadata", 'e', "pencil"), &WindowCommands::editMetadata);
    on(make(Command::multipartUploads, "multipart_uploads", 'm', "archivebox"), &WindowCommands::openMultipartUploads);
    QAction* inspector = make(Command::toggleInspector, "preview_section", 'p', "sidebar.right");
    on(inspector, &WindowCommands::toggleInspector);
    on(make(Command::focusSearch, "search", 'h', "magnifyingglass", {Qt::CTRL | Qt::Key_F}),
       &WindowCommands::focusSearch);
    on(make(Command::transfers, "transfers_title", 't', nullptr), &WindowCommands::showTransfers);
    on(make(Command::history, "history", 'h', nullptr), &WindowCommands::showHistory);
    on(make(Command::addAccount, "profile_add", 'a', "plus"), &WindowCommands::addAccount);
    on(make(Command::settings, "settings", 's', "gearshape", {Qt::CTRL | Qt::Key_Comma}),
       &WindowCommands::showSettings);

    // Delete asks to delete the selection only where the selection is: in the table
    // (which takes the key itself) and on the toolbar's delete button; typed in a
    // field, or in the sidebar, it is nobody's command.
    action(Command::deleteSelection)->setShortcutContext(Qt::WidgetWithChildrenShortcut);

    // The desktop's file dialog chooses files or one folder, never both: the upload
    // command offers the two.
    m_uploadMenu = new QMenu();
    m_uploadMenu->addAction(action(Command::uploadFiles));
    m_uploadMenu->addAction(action(Command::uploadFolder));
    upload->setMenu(m_uploadMenu);
    connect(upload, &QAction::triggered, this, &WindowCommands::uploadFiles);

    // Space toggles the pane from the listing (BrowserEventFilter), not as a shortcut
    // of the window, which would take it from every button and field.
    inspector->setToolTip(toolTipWithKeys(L10n::t(QStringLiteral("preview_section")), {Qt::Key_Space}));
    inspector->setCheckable(true);
    inspector->setChecked(m_state.showingPreview());
    connect(&m_state, &AppState::showingPreviewChanged, inspector,
            [this, inspector] { inspector->setChecked(m_state.showingPreview()); });

    for (auto changed : {&AppState::selectedBucketIDChanged, &AppState::configChanged,
                         &AppState::selectedObjectKeysChanged, &AppState::selectedObjectKeyChanged,
                         &AppState::objectsChanged, &AppState::prefixesChanged, &AppState::currentPrefixChanged}) {
        connect(&m_state, changed, this, [this] { m_update.request(); });
    }
    updateEnabledStates();

    // The keys work wherever the keyboard is in the content's window, with or without
    // a menu or a toolbar showing the command (Delete's own context aside).
    if (auto* widget = content()) {
        // The window's title and the folder told as the commands move it.
        new PlaceTeller(m_state, widget);
        for (QAction* command : m_actions) {
            if (command != action(Command::deleteSelection)) {
                widget->addAction(command);
            }
        }
    }
}

WindowCommands::~WindowCommands()
{
    action(Command::upload)->setMenu(static_cast<QMenu*>(nullptr));
    delete m_uploadMenu;
}

QString WindowCommands::toolTipWithKeys(const QString& text, const QList<QKeySequence>& keys)
{
    if (keys.isEmpty()) {
        return text;
    }
    return QStringLiteral("%1 (%2)").arg(text, keys.constFirst().toString(QKeySequence::NativeText));
}

QAction* WindowCommands::make(Command command, const char* textKey, char letter, const char* iconName,
                              QList<QKeySequence> keys)
{
    auto* made = new QAction(this);
    QString text = L10n::t(QString::fromLatin1(textKey));
    made->setText(AccessKey::marked(text, QLatin1Char(letter)));
    if (iconName != nullptr) {
        made->setIcon(MingCute::icon(QString::fromLatin1(iconName), TarnTheme::color(ThemeColor::label)));
    }
    // The texts of the menus are cut at the "…" of a command that asks first; the
    // tooltip names the command and its key.
    if (text.endsWith(QChar(0x2026))) {
        text.chop(1);
    }
    made->setToolTip(toolTipWithKeys(text, keys));
    made->setShortcuts(keys);
    m_actions[static_cast<std::size_t>(command)] = made;
    return made;
}

QWidget* WindowCommands::content() const
{
    return qobject_cast<QWidget*>(parent());
}

ObjectBrowserView* WindowCommands::browser() const
{
    // The content's browser pane, or the browser the commands were made for.
    if (auto* split = qobject_cast<TripleSplitView*>(content())) {
        return qobject_cast<ObjectBrowserView*>(split->browser());
    }
    return qobject_cast<ObjectBrowserView*>(content());
}

WindowCommands* WindowCommands::of(const QWidget* widget)
{
    for (const QWidget* ancestor = widget; ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        if (const auto* content = qobject_cast<const TripleSplitView*>(ancestor)) {
            return content->commands();
        }
    }
    return nullptr;
}

bool WindowCommands::hasSelectedBucket() const
{
    return m_state.selectedBucket().has_value();
}

bool WindowCommands::hasSelectedObjects() const
{
    return m_state.selectedObjectCount(1) > 0;
}

bool WindowCommands::hasSelection() const
{
    return hasSelectedObjects() || m_state.hasSelectedPrefix();
}

void WindowCommands::updateEnabledStates()
{
    const bool bucket = hasSelectedBucket();
    const bool objects = hasSelectedObjects();
    const bool anything = objects || m_state.hasSelectedPrefix();
    action(Command::back)->setEnabled(m_state.canGoBack());
    action(Command::forward)->setEnabled(m_state.canGoForward());
    action(Command::up)->setEnabled(bucket && !m_state.currentPrefix().empty());
    for (Command command : {Command::refresh, Command::upload, Command::uploadFiles, Command::uploadFolder,
                            Command::newFolder, Command::multipartUploads, Command::focusSearch}) {
        action(command)->setEnabled(bucket);
    }
    for (Command command : {Command::download, Command::renameInPlace, Command::renameMove, Command::deleteSelection}) {
        action(command)->setEnabled(anything);
    }
    action(Command::shareLink)->setEnabled(objects);
    action(Command::editMetadata)->setEnabled(m_state.inspectorObject().has_value());
    for (Command command : {Command::toggleInspector, Command::transfers, Command::history, Command::addAccount,
                            Command::settings}) {
        action(command)->setEnabled(true);
    }
}

void WindowCommands::goBack()
{
    m_state.goBack();
}

void WindowCommands::goForward()
{
    m_state.goForward();
}

void WindowCommands::goUp()
{
    if (!hasSelectedBucket() || m_state.currentPrefix().empty()) {
        m_state.ui().beep();
        return;
    }
    m_state.goToParent();
}

void WindowCommands::refresh()
{
    if (hasSelectedBucket()) {
        m_state.refresh();
        if (auto* place = content() != nullptr ? content()->findChild<PlaceTeller*>(QString(), Qt::FindDirectChildrenOnly)
                                               : nullptr) {
            place->expectListing();
        }
    }
}

void WindowCommands::uploadFiles()
{
    if (!hasSelectedBucket()) {
        m_state.ui().beep();
        return;
    }
    m_state.upload(UploadChooser::files);
}

void WindowCommands::uploadFolder()
{
    if (!hasSelectedBucket()) {
        m_state.ui().beep();
        return;
    }
    m_state.upload(UploadChooser::folder);
}

void WindowCommands::newFolder()
{
    if (!hasSelectedBucket()) {
        m_state.ui().beep();
        return;
    }
    m_state.setShowingNewFolder(true);
}

void WindowCommands::download()
{
    if (!hasSelection()) {
        m_state.ui().beep();
        return;
    }
    startDetached(m_state.downloadSelectedObjects());
}

void WindowCommands::shareLink()
{
    if (!hasSelectedObjects()) {
        m_state.ui().beep();
        return;
    }
    m_state.setShowingShareSheet(true);
}

void WindowCommands::renameInPlace()
{
    if (ObjectBrowserView* listing = browser()) {
        listing->renameSelectedInPlace();
    } else {
        m_state.ui().beep();
    }
}

void WindowCommands::renameMove()
{
    if (!hasSelection()) {
        m_state.ui().beep();
        return;
    }
    m_state.startRenameMove();
}

void WindowCommands::deleteSelection()
{
    if (!hasSelection()) {
        m_state.ui().beep();
        return;
    }
    m_state.setShowingDeleteConfirm(true);
}

void WindowCommands::editMetadata()
{
    // One object at a time, with its details read (the state says when they are not).
    if (!m_state.inspectorObject()) {
        m_state.ui().beep();
        return;
    }
    m_state.startEditMetadata();
}

void WindowCommands::openMultipartUploads()
{
    if (!hasSelectedBucket()) {
        m_state.ui().beep();
        return;
    }
    m_state.openMultipartUploads();
}

void WindowCommands::toggleInspector()
{
    m_state.togglePreviewPanel();
    // The switch shows the state's value, whatever the click did to it.
    action(Command::toggleInspector)->setChecked(m_state.showingPreview());
}

void WindowCommands::focusSearch()
{
    if (ObjectBrowserView* listing = browser()) {
        listing->focusSearch();
    }
}

void WindowCommands::showTransfers()
{
    // The window's delegate owns the panel; outside the main window there is none.
    if (auto* main = content() != nullptr ? qobject_cast<MainWindow*>(content()->window()) : nullptr) {
        main->showTransferPanel();
    }
}

void WindowCommands::showHistory()
{
    m_state.setShowingHistory(true);
}

void WindowCommands::addAccount()
{
    m_state.setEditingProfileID(std::nullopt);
    m_state.setShowingAddBucketEditor(true);
}

void WindowCommands::showSettings()
{
    m_state.setShowingAppSettings(true);
}

}  // namespace tarn
