/*
 * Works out a placeholder row's name-cell layout from a transfer task's current state. The state
 * picks a look, the look decides which trailing parts show, and a lambda places each shown part
 * right to left from the trailing inset. hasFailed groups failed and cancelled the same way the
 * look does.
 */
#include "ui/browser/PlaceholderCell.h"

#include "ui/theme/TarnTheme.h"
#include "ui/views/BrandProgressBar.h"

#include "app/transfers/TransferTask.h"

#include <QFontMetrics>

namespace tarn {

PlaceholderCell PlaceholderCell::make(const TransferTask& task, const QRect& cell)
{
    PlaceholderCell made;
    switch (task.state) {
    case TransferState::succeeded:
        made.look = Look::succeeded;
        break;
    case TransferState::failed:
    case TransferState::cancelled:
        made.look = Look::failed;
        break;
    case TransferState::waiting:
    case TransferState::running:
        made.look = Look::active;
        break;
    }
    // Only the bar draws the fraction, but it is clamped for every look.
    made.fraction = BrandProgressBar::clamp(task.fraction());
    made.showsBar = made.look != Look::succeeded;
    made.showsCheck = made.look == Look::succeeded;
    made.showsButtons = made.look == Look::failed;
    if (task.isFolder && made.look != Look::succeeded) {
        made.counter = QString::number(task.unitsDone) + QLatin1Char('/') + QString::number(task.unitsTotal);
    }

    // Right to left from the trailing inset, each part centred vertically.
    int right = cell.right() + 1 - trailingInset;
    // Each call takes the next slot leftward. For a cell at x 0 and width 200, right starts at
    // 190, and an 18-pixel button spans 172 to 189, leaving right at 166.
    const auto place = [&](int width, int height) {
        const QRect placed(right - width, cell.top() + (cell.height() - height) / 2, width, height);
        right -= width + spacing;
        return placed;
    };
    if (made.showsButtons) {
        // Remove is placed first, so it sits rightmost with retry to its left.
        made.removeRect = place(buttonSize, buttonSize);
        made.retryRect = place(buttonSize, buttonSize);
    }
    if (made.showsCheck) {
        made.checkRect = place(checkSize, checkSize);
    }
    if (made.showsBar) {
        made.barRect = place(barWidth, barHeight);
    }
    if (!made.counter.isEmpty()) {
        const QFontMetrics metrics(TarnTheme::font(11));
        made.counterRect = place(metrics.horizontalAdvance(made.counter), metrics.height());
    }
    // This adds back the spacing subtracted after the last part placed, giving that part's left
    // edge.
    made.trailingStart = right + spacing;
    return made;
}

bool PlaceholderCell::hasFailed(const TransferTask& task)
{
    return task.state == TransferState::failed || task.state == TransferState::cancelled;
}

}  // namespace tarn
