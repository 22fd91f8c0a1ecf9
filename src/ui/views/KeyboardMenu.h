#pragma once

class QEvent;
class QKeyEvent;
class QMenu;
class QPoint;

namespace tarn {

// A menu opened from the keys (the Menu key, Shift+F10, Space on a button with a
// menu): it starts on its first entry that can be chosen, so the arrows and Return
// work at once, as a desktop's menus opened from the keyboard do.
class KeyboardMenu {
public:
    KeyboardMenu() = delete;

    static void popUp(QMenu* menu, const QPoint& globalPosition);

    // Whether a key asks for the context menu of what the keyboard is on: the Menu
    // key, or Shift+F10.
    static bool isMenuKey(const QKeyEvent& event);

    // The display server turns the Menu key into a context menu request at the
    // pointer, ahead of the key itself. A view that opens its menu at the keyboard's
    // row on the key takes that request and drops it (true), so the menu is not shown
    // twice.
    static bool dropsKeyboardRequest(QEvent* event);
};

}  // namespace tarn
