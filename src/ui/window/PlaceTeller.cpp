/*
 * Keeps the window title naming the current folder and bucket, and announces the folder and its
 * entry count to a screen reader once a listing finishes. Moving to another bucket or folder, or
 * expectListing, sets a pending flag; each listing change asks a coalesced check, and
 * tellWhenListed speaks only when the flag is set and loading has ended, then clears the flag. A
 * configuration change updates only the title.
 */
#include "ui/window/PlaceTeller.h"

#include "app/state/AppState.h"
#include "app/state/ApplicationId.h"
#include "app/text/L10n.h"
#include "ui/views/Announcer.h"

#include <QWidget>

namespace tarn {
namespace {

const QString kSeparator = QStringLiteral(" \u2014 ");

// The folder's own name: the last part of its prefix.
QString folderName(const std::string& prefix)
{
    // For example, "photos/2024/" loses its trailing slash and yields "2024"; an empty prefix or
    // "/" yields an empty name.
    QString name = QString::fromStdString(prefix);
    while (name.endsWith(QLatin1Char('/'))) {
        name.chop(1);
    }
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

}  // namespace

PlaceTeller::PlaceTeller(AppState& state, QWidget* content)
    : QObject(content)
    , m_state(state)
    , m_content(content)
    , m_check(this, [this] { tellWhenListed(); })
{
    // A move must be spoken after its listing arrives, so it marks the listing pending as well as
    // updating the title.
    for (auto moved : {&AppState::selectedBucketIDChanged, &AppState::currentPrefixChanged}) {
        connect(&state, moved, this, [this] {
            m_pending = true;
            followPlace();
        });
    }
    // A bucket renamed in its settings.
    connect(&state, &AppState::configChanged, this, &PlaceTeller::followPlace);
    // These signals may arrive in bursts; the coalesced call merges them into one check.
    for (auto listed : {&AppState::objectsChanged, &AppState::prefixesChanged, &AppState::isLoadingChanged}) {
        connect(&state, listed, this, [this] { m_check.request(); });
    }
    followPlace();
}

void PlaceTeller::expectListing()
{
    m_pending = true;
    m_check.request();
}

QString PlaceTeller::place(const AppState& state)
{
    const std::optional<BucketConfig> bucket = state.selectedBucket();
    if (!bucket) {
        return {};
    }
    const QString bucketName = QString::fromStdString(bucket->displayName);
    const QString folder = folderName(state.currentPrefix());
    return folder.isEmpty() ? bucketName : folder + kSeparator + bucketName;
}

QString PlaceTeller::title(const AppState& state)
{
    const QString where = place(state);
    return where.isEmpty() ? productName() : where + kSeparator + productName();
}

void PlaceTeller::followPlace()
{
    if (m_content && m_content->window() != nullptr) {
        m_content->window()->setWindowTitle(title(m_state));
    }
    m_check.request();
}

void PlaceTeller::tellWhenListed()
{
    // While loading, the check waits; the later isLoadingChanged signal requests it again.
    if (!m_pending || m_state.isLoading() || !m_content) {
        return;
    }
    // Cleared before speaking, so each move or refresh is announced once.
    m_pending = false;
    const QString where = place(m_state);
    if (where.isEmpty()) {
        return;
    }
    // Objects and prefixes together are the folder's entries; countKey selects the key for that
    // count.
    const auto entries = static_cast<qint64>(m_state.objects().size() + m_state.prefixes().size());
    Announcer::say(m_content, L10n::t(L10n::countKey(QStringLiteral("a11y_folder_items"), entries), where, entries));
}

}  // namespace tarn
