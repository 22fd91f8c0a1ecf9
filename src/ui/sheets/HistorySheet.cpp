/*
 * Builds a read-only sheet that lists operation history entries, newest order as given, inside a
 * scroll area under a header holding the title and an OK button. The constructor makes one row per
 * entry through makeRow, which gets its two text lines from titleText and detailText and adds an
 * outcome icon and the absolute date. An empty history shows a single message in place of rows. OK
 * does nothing but run the close callback, and sizeHint reports the fixed preferred size.
 */
#include "ui/sheets/HistorySheet.h"

#include "app/text/L10n.h"
#include "core/text/ByteFormatter.h"
#include "ui/theme/TarnTheme.h"
#include "ui/views/DateText.h"
#include "ui/views/IconView.h"
#include "ui/views/OverlayScrollView.h"
#include "ui/views/WrappingLabel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace tarn {
namespace {

// A speed is shown only for a duration long enough to mean something.
constexpr double kShortestTimedDuration = 0.01;

WrappingLabel* makeLineLabel(const QString& text, int pixelSize, ThemeColor color, QWidget* parent)
{
    // One line, cut with an ellipsis at the end when the row is too narrow.
    auto* label = new WrappingLabel(text, 1, parent);
    // The label is parented to the row, so it is deleted with it.
    label->setFont(TarnTheme::font(pixelSize));
    label->setColor(TarnTheme::color(color));
    return label;
}

}  // namespace

HistorySheet::HistorySheet(const std::vector<OperationHistoryEntry>& history, std::function<void()> onClose,
                           QWidget* parent)
    : SheetView(parent)
    , m_onClose(std::move(onClose))
{
    setFixedWidth(preferredWidth);
    setMinimumHeight(200);

    QLabel* title = makeTitle(L10n::t(QStringLiteral("history")));
    // "OK" is the same in every language of the interface.
    m_okButton = makeButton(QStringLiteral("OK"), [this] {
        // The callback runs from a copy: if it ends up destroying the sheet, and with it
        // m_onClose, the function being run stays alive.
        const std::function<void()> onClose = m_onClose;
        if (onClose) {
            onClose();
        }
    });
    setDefaultButton(m_okButton);

    auto* list = new QWidget();
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    // m_rows keeps the row widgets in the same order as the history entries.
    for (const OperationHistoryEntry& entry : history) {
        QWidget* row = makeRow(entry);
        rows->addWidget(row, 0, Qt::AlignLeft);
        m_rows.push_back(row);
    }
    // Without entries, the list holds only this message and the stretch below it.
    if (history.empty()) {
        rows->addWidget(makeLabel(L10n::t(QStringLiteral("history_empty")), 12, true), 0, Qt::AlignLeft);
    }
    // Fewer rows than fit sit at the top of the area.
    rows->addStretch(1);

    m_scrollArea = new OverlayScrollView(this);
    m_scrollArea->setAccessibleName(L10n::t(QStringLiteral("history")));
    // Rows have the fixed width rowWidth, so the list never needs to scroll sideways.
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setWidget(list);
    // The list is transparent, so the sheet's own background shows behind the rows.
    list->setAutoFillBackground(false);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(m_okButton, 0, Qt::AlignVCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(16);
    layout->addLayout(header);
    layout->addWidget(m_scrollArea, 1);
}

QSize HistorySheet::sizeHint() const
{
    return {preferredWidth, preferredHeight};
}

QString HistorySheet::titleText(const OperationHistoryEntry& entry)
{
    // For an action "Upload" on bucket "photos" this gives "Upload · photos".
    return QString::fromStdString(entry.action) + QStringLiteral(" \u00B7 ") + QString::fromStdString(entry.bucketName);
}

QString HistorySheet::detailText(const OperationHistoryEntry& entry)
{
    // The entry's detail always comes first; size and speed follow only when known and nonzero,
    // joined with a dot padded by two spaces on each side.
    QStringList parts{QString::fromStdString(entry.detail)};
    if (entry.bytes && *entry.bytes > 0) {
        parts.append(QString::fromStdString(ByteFormatter::string(*entry.bytes)));
        // The duration must be strictly above 0.01 s: 10,000,000 bytes over 2.0 s gives 5,000,000
        // bytes per second, while over 0.005 s no speed is shown and only the size follows the
        // detail.
        if (entry.duration && *entry.duration > kShortestTimedDuration) {
            // Whole bytes per second, as the size is shown.
            const double perSecond = static_cast<double>(*entry.bytes) / *entry.duration;
            parts.append(L10n::t(QStringLiteral("history_avg_speed"),
                                 QString::fromStdString(ByteFormatter::speedString(perSecond))));
        }
    }
    return parts.join(QStringLiteral("  \u00B7  "));
}

QWidget* HistorySheet::makeRow(const OperationHistoryEntry& entry)
{
    auto* row = new QWidget();
    row->setFixedWidth(rowWidth);

    auto* icon = new IconView(entry.succeeded ? QStringLiteral("checkmark.circle") : QStringLiteral("xmark.circle"), 14,
                              TarnTheme::color(entry.succeeded ? ThemeColor::systemGreen : ThemeColor::systemRed), row);
    // The icon is named after the outcome, so it can be looked up by name among the row's
    // children.
    icon->setObjectName(entry.succeeded ? QStringLiteral("succeeded") : QStringLiteral("failed"));

    auto* texts = new QVBoxLayout();
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    WrappingLabel* title = makeLineLabel(titleText(entry), 12, ThemeColor::label, row);
    title->setObjectName(QStringLiteral("title"));
    WrappingLabel* detail = makeLineLabel(detailText(entry), 11, ThemeColor::secondaryLabel, row);
    detail->setObjectName(QStringLiteral("detail"));
    texts->addWidget(title);
    texts->addWidget(detail);

    QLabel* date = makeLabel(DateText::absolute(entry.date), 10, true);
    date->setObjectName(QStringLiteral("date"));

    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    // The texts take all spare width, which pushes the date to the right edge of the row.
    layout->addLayout(texts, 1);
    layout->addWidget(date, 0, Qt::AlignVCenter);
    return row;
}

}  // namespace tarn
