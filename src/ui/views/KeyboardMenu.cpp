#include "ui/views/KeyboardMenu.h"

#include <QAction>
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

}  // namespace tarn
