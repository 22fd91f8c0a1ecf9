#pragma once

#include <QObject>

class QWindow;

namespace tarn {

// Keeps the widgets' idea of the active window (QApplication::activeWindow(), which
// decides the selection's colour, the focus rings, tooltips and which window's
// shortcuts work) the same as the window system's.
//
// Qt's widgets drop an activation that the window system reports while a pop-up of
// the program is open, and do not look again when the pop-up closes. A file chooser
// ended with Return while its name completion list is still open is such a case: the
// chooser goes, the window system gives the focus back to the main window at once,
// the list closes only after, and the program went on taking its main window for
// inactive (grey selection, no rings, no tooltips, Ctrl+C lost) until another window
// came and went. So whenever the focus window changes or a pop-up closes, and no
// pop-up is left open, the window the window system has focused is made the active
// one again, if it is not.
class ActiveWindowSync : public QObject {
    Q_OBJECT

public:
    // Follows the whole application from now on, for as long as it lives.
    explicit ActiveWindowSync(QObject* parent = nullptr);
    ~ActiveWindowSync() override;

    // Makes the focused window the active one now, when it should be and is not.
    static void sync();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncLater();

    bool m_pending = false;
};

}  // namespace tarn
