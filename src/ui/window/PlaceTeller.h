#pragma once

#include "ui/window/CoalescedCall.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace tarn {

class AppState;

// Tells where the window is. Its title names the folder and its bucket, as a file
// manager's window does: "folder — bucket — Tarn Manager", at a bucket's root
// "bucket — Tarn Manager", with no bucket the program's name alone. A screen reader
// also hears the folder and how many entries it has, once a folder the user went to
// (a row opened, Back, Forward, up) or asked to list again has been listed.
class PlaceTeller : public QObject {
    Q_OBJECT

public:
    // `content` is the window content the title and the texts belong to.
    PlaceTeller(AppState& state, QWidget* content);

    // The user asked for the folder again (a refresh): it is told once listed.
    void expectListing();

    // The window's title for the state's bucket and folder.
    static QString title(const AppState& state);
    // The folder and bucket as told: "folder — bucket", or the bucket alone at its root.
    static QString place(const AppState& state);

private:
    void followPlace();
    void tellWhenListed();

    AppState& m_state;
    QPointer<QWidget> m_content;
    bool m_pending = false;
    CoalescedCall m_check;
};

}  // namespace tarn
