/*
 * Turns one queued task into what its panel row paints: icon and tint, title, progress fraction, a
 * detail line and which of Retry and Cancel it offers. The switch in of() decides all of these by
 * state; runningDetail and finishedDetail build the detail line from the task's counts, bytes and
 * timestamps, and the delegate paints the result.
 */
#include "ui/transfers/TransferRowContent.h"

#include "app/text/L10n.h"
#include "core/text/ByteFormatter.h"

#include <chrono>

namespace tarn {
namespace {

QString iconOf(TransferKind kind)
{
    switch (kind) {
    case TransferKind::upload:
        return QStringLiteral("arrow.up.circle");
    case TransferKind::download:
        return QStringLiteral("arrow.down.circle");
    case TransferKind::deletion:
        return QStringLiteral("trash");
    case TransferKind::rename:
        return QStringLiteral("arrow.up.right");
    }
    return {};
}

QString unitsText(int done, int total)
{
    // The plural key is chosen by the total alone, and both counts go into it, so three of ten
    // units reads with the form for ten.
    return L10n::t(L10n::countKey(QStringLiteral("transfer_units"), total), done, total);
}

QString speedText(double bytesPerSecond)
{
    return QString::fromStdString(ByteFormatter::speedString(bytesPerSecond));
}

}  // namespace

TransferRowContent TransferRowContent::of(const TransferTask& task)
{
    TransferRowContent row;
    row.hasTask = true;
    row.iconName = iconOf(task.kind());
    row.title = task.shownTitle();
    row.fraction = task.fraction();
    switch (task.state) {
    case TransferState::waiting:
        row.iconTint = ThemeColor::secondaryLabel;
        row.showsProgress = true;
        row.detail = L10n::t(QStringLiteral("transfer_waiting"));
        row.showsCancel = true;
        break;
    case TransferState::running:
        row.iconTint = ThemeColor::brand;
        row.showsProgress = true;
        row.detail = runningDetail(task);
        row.showsCancel = true;
        break;
    case TransferState::succeeded:
        row.iconTint = ThemeColor::brand;
        row.detail = finishedDetail(task);
        break;
    case TransferState::failed:
        row.iconTint = ThemeColor::systemRed;
        // The words of the browser's row for the same task.
        row.detail = task.failureReason();
        // The same text as the tooltip, so a long reason that the row elides can still be read in
        // full over the detail line.
        row.detailToolTip = row.detail;
        row.showsRetry = true;
        row.showsCancel = true;
        break;
    case TransferState::cancelled:
        row.iconTint = ThemeColor::tertiaryLabel;
        row.detail = L10n::t(QStringLiteral("transfer_cancelled"));
        row.showsRetry = true;
        row.showsCancel = true;
        break;
    }
    return row;
}

QString TransferRowContent::runningDetail(const TransferTask& task)
{
    const QString units = unitsText(task.unitsDone, task.unitsTotal);
    const bool movesBytes = task.kind() == TransferKind::upload || task.kind() == TransferKind::download;
    // Written as a negated comparison so a NaN speed drops the speed too; deletions and renames
    // never show one, whatever their speed.
    if (!movesBytes || !(task.speed > 0)) {
        return units;
    }
    return units + QStringLiteral("  ") + speedText(task.speed);
}

QString TransferRowContent::finishedDetail(const TransferTask& task)
{
    const QString separator = QStringLiteral(" · ");
    // A finished row always claims the full count, whatever unitsDone holds.
    QString detail = unitsText(task.unitsTotal, task.unitsTotal) + separator + L10n::t(QStringLiteral("transfer_done"));
    if (task.bytesDone <= 0 || !task.startedAt || !task.finishedAt) {
        return detail;
    }
    const double seconds = std::chrono::duration<double>(*task.finishedAt - *task.startedAt).count();
    // Skips a span of 10 ms or less, and a NaN one, so the division below stays sane: 5,000,000
    // bytes over 2 s passes 2,500,000 bytes per second to speedText.
    if (!(seconds > 0.01)) {
        return detail;
    }
    const double average = static_cast<double>(task.bytesDone) / seconds;
    return detail + separator + L10n::t(QStringLiteral("transfer_avg_speed"), speedText(average));
}

}  // namespace tarn
