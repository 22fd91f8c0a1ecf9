#include "ui/window/MainMenu.h"

#include "app/state/AppState.h"
#include "app/text/L10n.h"
#include "ui/views/AccessKey.h"
#include "ui/window/WindowCommands.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tarn {

namespace {

using Command = WindowCommands::Command;
using EditCommand = EditCommandRouter::Command;

QString text(const char* key)
{
    return L10n::t(QString::fromLatin1(key));
}

// The menu bar opened from the keyboard (F10, Alt and a menu's letter) holds the
// focus while it is open, as its menus do the keys: neither is where the user edits.
bool isMenu(const QWidget* widget)
{
    return qobject_cast<const QMenuBar*>(widget) != nullptr || qobject_cast<const QMenu*>(widget) != nullptr;
}

}  // namespace

MainMenu::MainMenu(QMenuBar& bar, WindowCommands& commands, std::function<void()> quit, std::function<void()> beep,
                   QObject* parent)
    : QObject(parent)
    , m_bar(&bar)
    , m_validation(this, [this] { validateEditCommands(); })
{
    bar.clear();
    const auto menu = [this, &bar](const char* titleKey) {
        QMenu* made = bar.addMenu(text(titleKey));
        m_menus.append(made);
        return made;
    };
    const auto add = [&commands](QMenu* into, std::initializer_list<Command> entries) {
        for (Command entry : entries) {
            into->addAction(commands.action(entry));
        }
    };

    m_quit = new QAction(AccessKey::marked(text("quit"), QLatin1Char('q')), this);
    m_quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_quit->setMenuRole(QAction::QuitRole);
    connect(m_quit, &QAction::triggered, this, [quit = std::move(quit)] {
        if (quit) {
            quit();
        }
    });

    const struct {
        EditCommand command;
        const char* textKey;
        char letter;
        QKeySequence::StandardKey key;
    } editEntries[] = {
        {EditCommand::cut, "cut", 't', QKeySequence::Cut},
        {EditCommand::copy, "copy", 'c', QKeySequence::Copy},
        {EditCommand::paste, "paste", 'p', QKeySequence::Paste},
        {EditCommand::selectAll, "select_all", 'a', QKeySequence::SelectAll},
    };
    for (const auto& entry : editEntries) {
        auto* action = new QAction(AccessKey::marked(text(entry.textKey), QLatin1Char(entry.letter)), this);
        action->setShortcuts(entry.key);
        connect(action, &QAction::triggered, this, [this, command = entry.command, beep] {
            if (!EditCommandRouter::perform(command, editTarget()) && beep) {
                beep();
            }
        });
        m_edit[static_cast<std::size_t>(entry.command)] = action;
    }

    QMenu* file = menu("menu_file");
    add(file, {Command::uploadFiles, Command::uploadFolder, Command::newFolder});
    file->addSeparator();
    add(file, {Command::download, Command::shareLink});
    file->addSeparator();
    add(file, {Command::addAccount});
    file->addSeparator();
    file->addAction(m_quit);

    QMenu* edit = menu("menu_edit");
    for (QAction* action : m_edit) {
        edit->addAction(action);
    }
    edit->addSeparator();
    add(edit, {Command::renameInPlace, Command::renameMove, Command::editMetadata, Command::deleteSelection});
    edit->addSeparator();
    add(edit, {Command::focusSearch});
    edit->addSeparator();
    add(edit, {Command::settings});
    // Checked once more as it opens, whatever the signals missed.
    connect(edit, &QMenu::aboutToShow, this, &MainMenu::validateEditCommands);

    QMenu* view = menu("menu_view");
    add(view, {Command::refresh});
    view->addSeparator();
    add(view, {Command::toggleInspector, Command::transfers, Command::history, Command::multipartUploads});

    QMenu* go = menu("menu_go");
    add(go, {Command::back, Command::forward, Command::up});

    bar.installEventFilter(this);
    for (const QPointer<QMenu>& each : std::as_const(m_menus)) {
        each->installEventFilter(this);
        // Queued: the menu bar opens the next menu after it hid this one.
        connect(each, &QMenu::aboutToHide, this, &MainMenu::unparkFocus, Qt::QueuedConnection);
    }

    // F10 opens the menu bar at its first menu, as on the desktops that have one.
    auto* openBar = new QAction(this);
    openBar->setShortcut(QKeySequence(Qt::Key_F10));
    bar.window()->addAction(openBar);
    connect(openBar, &QAction::triggered, this, [this, file] {
        if (m_bar) {
            m_bar->setActiveAction(file->menuAction());
        }
    });

    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // The bar left with Escape from its keyboard mode drops the focus.
        if (old == m_bar && old != nullptr && now == nullptr) {
            unparkFocus();
        }
        followFocus(now);
    });
    AppState& state = commands.state();
    for (auto changed : {&AppState::selectedObjectKeysChanged, &AppState::selectedBucketIDChanged,
                         &AppState::objectsChanged, &AppState::prefixesChanged}) {
        connect(&state, changed, this, [this] { m_validation.request(); });
    }
    followFocus(QApplication::focusWidget());
}

MainMenu::~MainMenu()
{
    for (const QPointer<QMenu>& menu : m_menus) {
        delete menu.data();
    }
}

bool MainMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_bar && m_parked && event->type() == QEvent::KeyPress) {
        // Escape lets the bar's keyboard mode go and may leave it the focus.
        QMetaObject::invokeMethod(this, &MainMenu::unparkFocus, Qt::QueuedConnection);
    } else if (event->type() == QEvent::KeyPress) {
        auto* menu = qobject_cast<QMenu*>(watched);
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Right on an entry with a menu of its own opens that menu, not the next one.
        const bool opensSubmenu = menu != nullptr && menu->activeAction() != nullptr &&
                                  menu->activeAction()->menu() != nullptr && key == Qt::Key_Right;
        if (menu != nullptr && (key == Qt::Key_Left || key == Qt::Key_Right) && !opensSubmenu) {
            parkFocus();
        }
    }
    return QObject::eventFilter(watched, event);
}

void MainMenu::parkFocus()
{
    if (!m_bar) {
        return;
    }
    QWidget* focused = m_bar->window()->focusWidget();
    if (focused == nullptr || focused == m_bar || isMenu(focused)) {
        return;
    }
    m_parked = focused;
    // No reason: no focus events, and Qt tells no reader of the menu bar's focus.
    m_bar->setFocus(Qt::NoFocusReason);
}

void MainMenu::unparkFocus()
{
    if (!m_parked) {
        return;
    }
    if (QApplication::activePopupWidget() != nullptr) {
        return;
    }
    QWidget* now = QApplication::focusWidget();
    // Escape leaves the bar in its keyboard mode, a title lit and the keys held: the
    // control has them back when the bar lets them go.
    if (m_bar && now == m_bar && m_bar->activeAction() != nullptr) {
        return;
    }
    const QPointer<QWidget> parked = m_parked;
    m_parked = nullptr;
    if ((now == nullptr || now == m_bar) && parked && parked->isVisible() && parked->isEnabled()) {
        parked->setFocus(Qt::PopupFocusReason);
    }
}

QWidget* MainMenu::editTarget() const
{
    QWidget* focus = QApplication::focusWidget();
    return isMenu(focus) ? m_followed.data() : focus;
}

void MainMenu::followFocus(QWidget* focus)
{
    if (isMenu(focus)) {
        // The keyboard comes back to the control it left when the menus close.
        validateEditCommands();
        return;
    }
    for (const QMetaObject::Connection& connection : std::as_const(m_fieldConnections)) {
        disconnect(connection);
    }
    m_fieldConnections.clear();
    m_followed = focus;
    // A field's selection and text change without the focus moving.
    const auto follow = [this](auto* sender, auto signal) {
        m_fieldConnections.append(connect(sender, signal, this, &MainMenu::validateEditCommands));
    };
    if (auto* field = qobject_cast<QLineEdit*>(focus)) {
        follow(field, &QLineEdit::selectionChanged);
        follow(field, &QLineEdit::textChanged);
    } else if (auto* editor = qobject_cast<QTextEdit*>(focus)) {
        follow(editor, &QTextEdit::selectionChanged);
        follow(editor, &QTextEdit::textChanged);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
        follow(plain, &QPlainTextEdit::selectionChanged);
        follow(plain, &QPlainTextEdit::textChanged);
    }
    validateEditCommands();
}

void MainMenu::validateEditCommands()
{
    QWidget* focus = editTarget();
    for (std::size_t index = 0; index < m_edit.size(); ++index) {
        m_edit[index]->setEnabled(EditCommandRouter::canPerform(static_cast<EditCommand>(index), focus));
    }
}

}  // namespace tarn
