#pragma once

#include <QObject>
#include <QPointer>

#include <set>
#include <string>

class QWidget;

namespace tarn {

class AppState;

// What a screen reader hears change in the window beyond the toasts and bubbles
// (which say themselves, see Announcer): a transfer task that ended, with its title
// and how it ended as the transfer panel shows them, once; the preview pane shown or
// hidden. One per content build, over the build's browser pane.
class SpokenResults : public QObject {
    Q_OBJECT

public:
    SpokenResults(AppState& state, QWidget* browser, QObject* parent = nullptr);

private:
    // Tells the tasks that ended since the last look; `speak` false only notes them.
    void noteEndedTasks(bool speak);

    AppState& m_state;
    QPointer<QWidget> m_browser;
    // The tasks already ended, by ID: each is told once.
    std::set<std::string> m_ended;
};

}  // namespace tarn
