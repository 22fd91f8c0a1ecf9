/*
 * Shows a menu with its first choosable entry active, tells the keys that ask for a menu, and
 * swallows the keyboard's context menu request.
 */
#include "ui/views/KeyboardMenu.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

namespace tarn {

void KeyboardMenu::popUp(QMenu* menu, const QPoint& globalPosition)
{
    menu->popup(globalPosition);
    for (QAction* entry : menu->actions()) {
        if (entry->isEnabled() && entry->isVisible() && !entry->isSeparator()) {
            menu->setActiveAction(entry);
            return;
        }
    }
}

bool KeyboardMenu::isMenuKey(const QKeyEvent& event)
{
    // The keypad flag is masked off, so only Shift alone with F10 counts.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    return event.key() == Qt::Key_Menu || (event.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
}

bool KeyboardMenu::dropsKeyboardRequest(QEvent* event)
{
    if (event->type() != QEvent::ContextMenu ||
        static_cast<QContextMenuEvent*>(event)->reason() != QContextMenuEvent::Keyboard) {
        return false;
    }
    // Accepted, so the request does not go on to the parent widgets.
    event->accept();
    return true;
}

}  // namespace tarn
