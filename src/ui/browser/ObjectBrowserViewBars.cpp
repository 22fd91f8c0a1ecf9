#include "ui/browser/ObjectBrowserView.h"

#include "ui/browser/BreadcrumbBar.h"
#include "ui/browser/BrowserHeader.h"
#include "ui/browser/BrowserStatusBar.h"
#include "ui/browser/GlassSearchField.h"
#include "ui/browser/ObjectTableView.h"
#include "ui/browser/StatusDotView.h"
#include "ui/views/PlainText.h"
#include "ui/views/WrappingLabel.h"
#include "ui/window/MainWindow.h"

#include "app/state/AppState.h"
#include "app/text/L10n.h"
#include "app/transfers/TransferCenter.h"
#include "core/text/ByteFormatter.h"

#include <QScrollBar>

namespace tarn {

namespace {

// Labels are set only when their text changes: a new text lays the header out again,
// and the header is refreshed with every page of a large folder.
void setTextIfChanged(WrappingLabel* label, const QString& text)
{
    if (label->text() != text) {
        label->setText(text);
    }
}

}  // namespace

void ObjectBrowserView::refreshHeader()
{
    const std::optional<BucketConfig> bucket = m_state.selectedBucket();
    setTextIfChanged(m_header->titleLabel(),
                     bucket ? QString::fromStdString(bucket->displayName) : L10n::t(QStringLiteral("app_name")));
    setTextIfChanged(m_header->usageLabel(), usageLine(bucket.has_value()));
    // A search cleared elsewhere clears the field; an equal text is left alone, so the
    // caret stays where it is while the user types.
    GlassSearchField* search = m_header->searchField();
    const QString searchText = QString::fromStdString(m_state.searchText());
    if (search->text() != searchText) {
        search->setText(searchText);
    }
    rebuildPath();
}

QString ObjectBrowserView::usageLine(bool bucketShown) const
{
    // Figures only once counted: a bucket still being counted, or whose count failed,
    // must not pass for an empty one.
    const std::optional<BucketUsage>& usage = m_state.bucketUsage();
    const QString label = L10n::t(QStringLiteral("usage")) + QStringLiteral(": ");
    // Nothing is known of a bucket that could not be listed: no figures at all, and
    // the reason stands where the rows would be.
    if (!bucketShown || (!m_state.listingFailure().isEmpty() && !usage)) {
        return {};
    }
    if (m_state.usageCount() == AppState::UsageCount::failed) {
        return label + L10n::t(QStringLiteral("usage_count_failed"));
    }
    if (usage) {
        return label + QString::fromStdString(ByteFormatter::string(usage->totalBytes)) + QStringLiteral(" · ") +
               L10n::count(QStringLiteral("objects_count"), QStringLiteral("objects_count_one"),
                           static_cast<qint64>(usage->objectCount));
    }
    if (m_state.usageCount() == AppState::UsageCount::counting) {
        return label + L10n::t(QStringLiteral("usage_counting"));
    }
    // Not counted (the maker's service before its totals came, a folder that could
    // not be listed): nothing rather than an empty bucket's figures.
    return {};
}

void ObjectBrowserView::rebuildPath()
{
    m_statusBar->breadcrumb()->setItems(m_state.pathItems());
}

void ObjectBrowserView::crumbClicked(int index)
{
    const std::vector<PathItem> items = m_state.pathItems();
    if (index >= 0 && static_cast<std::size_t>(index) < items.size()) {
        m_state.enterPrefix(items[static_cast<std::size_t>(index)].prefix);
    }
}

void ObjectBrowserView::searchChanged(const QString& text)
{
    m_state.setSearchText(text.toStdString());
}

void ObjectBrowserView::setSearchExpanded(bool expanded)
{
    m_header->setSearchExpanded(expanded);
}

void ObjectBrowserView::loadMoreIfNearBottom()
{
    // Rows the listing has already come first: their last step asks again.
    if (!m_state.hasMoreObjects() || m_rowsBehind) {
        return;
    }
    // The part of the table below what is shown, in pixels.
    const QScrollBar* bar = m_table->verticalScrollBar();
    const int below = bar->maximum() - bar->value();
    if (below <= loadMoreDistanceRows * ObjectTableView::rowHeight) {
        m_state.loadMoreObjects();
    }
}

void ObjectBrowserView::refreshStatus()
{
    TransferCenter& transfers = m_state.transfers();
    StatusDotView* dot = m_statusBar->dot();
    const bool active = transfers.hasActive();
    QString detail;
    if (transfers.hasUnacknowledgedFailure()) {
        dot->update(StatusDotView::Status::error);
        dot->setToolTip(L10n::t(QStringLiteral("transfer_has_failure")));
        detail = dot->toolTip();
    } else if (!m_state.listingFailure().isEmpty() && !active && !m_state.isLoading()) {
        // Not the green of a good listing: the folder shown could not be listed.
        dot->update(StatusDotView::Status::error);
        // Words from outside (a server's message, an account's name in a command):
        // as written, long lines wrapped.
        dot->setToolTip(PlainText::toolTip(m_state.listingFailure()));
        detail = m_state.listingFailure();
    } else {
        const bool busy = active || m_state.isLoading() || m_goingToEnd;
        dot->update(busy ? StatusDotView::Status::busy : StatusDotView::Status::ready);
        dot->setToolTip(m_state.statusText());
        detail = m_state.statusText();
    }
    // What a screen reader hears besides the status, said again only when it changes.
    if (dot->accessibleDescription() != detail) {
        dot->setAccessibleDescription(detail);
    }
    m_statusBar->showProgress(active ? std::optional<double>(transfers.aggregateFraction()) : std::nullopt);
    const auto loaded = static_cast<qint64>(m_state.objects().size() + m_state.prefixes().size());
    QString note;
    if (m_goingToEnd) {
        note = L10n::t(L10n::countKey(QStringLiteral("loading_to_end"), loaded), loaded);
    } else if (!m_state.listingFailure().isEmpty() && !m_state.isLoading()) {
        // Rows with a failure: a folder listed in part.
        note = L10n::t(loaded > 0 ? QStringLiteral("listing_incomplete_note") : QStringLiteral("listing_failed_note"));
    }
    m_statusBar->showNote(note);
}

void ObjectBrowserView::toggleTransferPanel()
{
    // The window's delegate owns the panel; outside a main window there is none to show.
    if (auto* main = qobject_cast<MainWindow*>(window())) {
        main->showTransferPanel();
    }
    m_state.transfers().acknowledgeFailures();
    refreshStatus();
}

}  // namespace tarn
