#include "ui/views/SelectionBand.h"

#include "ui/theme/TarnTheme.h"

#include <QAbstractItemView>
#include <QPainter>

#include <algorithm>

namespace tarn {
namespace {

// The band is inset from the row's top and bottom, and from the view's sides.
constexpr int kVerticalInset = 1;
constexpr int kSideInset = 4;

// The band between `left` and `right` (inclusive) of the row whose cell is `cell`,
// kept within `visibleLeft` and `visibleRight`.
QRectF bandBetween(const QRect& cell, int left, int right, int visibleLeft, int visibleRight)
{
    QRectF band = QRectF(cell).adjusted(0, kVerticalInset, 0, -kVerticalInset);
    band.setLeft(std::max(left, visibleLeft));
    band.setRight(std::min(right, visibleRight) + 1);
    return band.width() > 0 ? band : QRectF();
}

}  // namespace

bool SelectionBand::isEmphasized(const QStyleOptionViewItem& option)
{
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const bool focused = view != nullptr && view->hasFocus();
    return option.state.testFlag(QStyle::State_Selected) && option.state.testFlag(QStyle::State_Active) && focused;
}

QRectF SelectionBand::rowBand(const QAbstractItemView& view, const QModelIndex& index)
{
    const int columns = index.model() != nullptr ? index.model()->columnCount(index.parent()) : 1;
    const QRect firstCell = view.visualRect(index.siblingAtColumn(0));
    const QRect lastCell = view.visualRect(index.siblingAtColumn(columns - 1));
    if (!firstCell.isValid()) {
        return {};
    }
    const int right = lastCell.isValid() ? lastCell.right() : firstCell.right();
    return bandBetween(firstCell, firstCell.left(), right, kSideInset, view.viewport()->width() - 1 - kSideInset);
}

void SelectionBand::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (!option.state.testFlag(QStyle::State_Selected)) {
        return;
    }
    const QColor fill = isEmphasized(option) ? TarnTheme::color(ThemeColor::selectedContentBackground)
                                             : TarnTheme::color(ThemeColor::unemphasizedSelectedContentBackground);
    const int columns = index.model() != nullptr ? index.model()->columnCount(index.parent()) : 1;
    // The whole row, and the visible part of it, in the painter's (the viewport's)
    // coordinates. Every cell draws the one band of the whole row, clipped to itself:
    // its ends are rounded whichever cells they fall in (a cell ending a few pixels
    // short of the edge would otherwise square the end the next cell rounds).
    int rowLeft = option.rect.left();
    int rowRight = option.rect.right();
    int visibleLeft = rowLeft;
    int visibleRight = rowRight;
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) {
        const QRect firstCell = view->visualRect(index.siblingAtColumn(0));
        const QRect lastCell = view->visualRect(index.siblingAtColumn(columns - 1));
        rowLeft = std::min(rowLeft, firstCell.isValid() ? firstCell.left() : rowLeft);
        rowRight = std::max(rowRight, lastCell.isValid() ? lastCell.right() : rowRight);
        visibleLeft = kSideInset;
        visibleRight = view->viewport()->width() - 1 - kSideInset;
    }
    const QRectF band = bandBetween(option.rect, rowLeft, rowRight, visibleLeft, visibleRight);
    if (band.isEmpty()) {
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setClipRect(option.rect);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(band, radius, radius);
    painter->restore();
}

void SelectionBandDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    SelectionBand::paint(painter, option, index);
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    const QRect text = option.rect.adjusted(SelectionBand::textLeading, 0, -SelectionBand::textTrailing, 0);
    const bool emphasized = SelectionBand::isEmphasized(option);
    painter->save();
    painter->setFont(item.font);
    painter->setPen(TarnTheme::color(emphasized ? ThemeColor::selectedText : ThemeColor::label));
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(item.text, item.textElideMode, text.width()));
    painter->restore();
}

}  // namespace tarn
