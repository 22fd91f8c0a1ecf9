#pragma once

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
};

}  // namespace tarn
