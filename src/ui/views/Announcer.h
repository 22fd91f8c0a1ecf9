#pragma once

#include <QString>
#include <QWidget>

namespace tarn {

// What a screen reader is told of a change it cannot see by itself: a result, where
// the user now is, what became selected. Each text is a small notification in the
// window the caller lies in, shown as it is said (the platform's bridge tells a screen
// reader that a notification came) and gone a while later; a notification of its own
// per text, so that two texts in quick succession are both read, each as it was. The
// texts are the caller's, in the language shown.
namespace Announcer {

// Says `text` in the window `from` lies in; nothing when it is empty or there is no
// window.
void say(QWidget* from, const QString& text);

// How long a notification stays for a screen reader to read it.
inline constexpr int lifetimeMilliseconds = 8000;

}  // namespace Announcer

// One notification, for the screen reader's eyes only: it takes no room, no click and
// no focus, and paints nothing.
class Announcement : public QWidget {
    Q_OBJECT

public:
    Announcement(const QString& text, QWidget* window);
};

}  // namespace tarn
