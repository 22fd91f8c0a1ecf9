/*
 * Speaks to a screen reader through Announcer on the browser pane: the preview pane shown or
 * hidden, and each transfer task that has finished. Finished task IDs are kept in a set rebuilt on
 * every tasksChanged, so each task is spoken only on the first look that finds it finished.
 */
#include "ui/window/SpokenResults.h"

#include "app/state/AppState.h"
#include "app/text/L10n.h"
#include "app/transfers/TransferCenter.h"
#include "ui/transfers/TransferRowContent.h"
#include "ui/views/Announcer.h"

#include <QWidget>

namespace tarn {

SpokenResults::SpokenResults(AppState& state, QWidget* browser, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_browser(browser)
{
    connect(&state, &AppState::showingPreviewChanged, this, [this] {
        Announcer::say(m_browser, L10n::t(m_state.showingPreview() ? QStringLiteral("a11y_pane_shown")
                                                                   : QStringLiteral("a11y_pane_hidden")));
    });
    // Tasks that ended before this build were told by the one before.
    noteEndedTasks(false);
    connect(&state.transfers(), &TransferCenter::tasksChanged, this, [this] { noteEndedTasks(true); });
}

void SpokenResults::noteEndedTasks(bool speak)
{
    std::set<std::string> ended;
    for (const TransferTask& task : m_state.transfers().tasks()) {
        if (!isFinished(task.state)) {
            continue;
        }
        std::string id = task.id.toString();
        // A task already finished at the last look is in m_ended and stays silent.
        if (speak && !m_ended.contains(id)) {
            const TransferRowContent row = TransferRowContent::of(task);
            // The title, then the localized pause text, then the detail.
            Announcer::say(m_browser, row.title + L10n::t(QStringLiteral("a11y_pause")) + row.detail);
        }
        ended.insert(std::move(id));
    }
    // Dismissed tasks are forgotten: the set holds no more than the queue.
    m_ended = std::move(ended);
}

}  // namespace tarn
