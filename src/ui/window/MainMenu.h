#pragma once

#include "ui/window/CoalescedCall.h"
#include "ui/window/EditCommandRouter.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;

namespace tarn {

class WindowCommands;

// The main window's menu bar as a Linux program has it, in the interface's language,
// made anew with every build of the content: File (upload, new folder, download,
// share, add an account, quit with Ctrl+Q), Edit (cut, copy, paste, select all,
// rename, edit metadata, delete, search, settings with Ctrl+comma), View (refresh, the preview pane,
// the transfers, the history, the unfinished uploads) and Go (back, forward, the
// parent folder). Every entry but Quit and the Edit commands is one of the content's
// window commands, with its keys shown beside it. The Edit commands go where the
// keyboard is (EditCommandRouter) and are enabled only where they can act there, as
// the entries of a menu are validated before it opens: checked as the Edit menu
// opens, whenever the focus moves or a field's selection or text changes, and once
// after each turn of the event loop in which the browser's selection or listing did.
// The menu bar and its menus, which hold the focus while the keyboard opened them,
// are never where the keyboard is for these.
class MainMenu : public QObject {
    Q_OBJECT

public:
    // Fills `bar` (emptied first) with the menus of `commands`. `quit` ends the
    // program; `beep` answers an Edit command that found nothing to act on.
    MainMenu(QMenuBar& bar, WindowCommands& commands, std::function<void()> quit, std::function<void()> beep,
             QObject* parent = nullptr);
    ~MainMenu() override;

    QAction* editAction(EditCommandRouter::Command command) const
    {
        return m_edit[static_cast<std::size_t>(command)];
    }
    QAction* quitAction() const { return m_quit; }

    // The Edit entries' enabled states for where the keyboard is now.
    void validateEditCommands();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where the Edit commands act: the focused control, or, while the menu bar opened
    // from the keyboard has the focus, the control the keyboard came from.
    QWidget* editTarget() const;
    void followFocus(QWidget* focus);
    // Going from menu to menu, the menu bar hides one menu before it shows the next
    // and then gives the focus back to the window's focused control: a screen reader
    // hears that control (the table, "table with 6 rows") over the menu just opened.
    // The bar keeps the window's focus instead while its menus are open, and the
    // control has it back once they are all closed.
    void parkFocus();
    void unparkFocus();

    QPointer<QMenuBar> m_bar;
    std::array<QAction*, 4> m_edit{};
    QAction* m_quit = nullptr;
    QList<QPointer<QMenu>> m_menus;
    QPointer<QWidget> m_followed;
    QPointer<QWidget> m_parked;
    QList<QMetaObject::Connection> m_fieldConnections;
    // A selection of a whole folder, or a page of rows arriving, tells several
    // signals at once; each check asks the browser about its selection.
    CoalescedCall m_validation;
};

}  // namespace tarn
