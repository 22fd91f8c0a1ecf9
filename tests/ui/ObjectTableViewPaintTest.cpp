#include "ui/browser/ObjectTableView.h"

#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <gtest/gtest.h>


namespace tarn {
namespace {

// Translucent, so that a cell drawn twice shows darker than one drawn once; and the
// states it is drawn in, so that each tells.
class StateDelegate : public QStyledItemDelegate {
public:
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->fillRect(option.rect.adjusted(1, 1, -1, -1), QColor(30, 90, 200, 70));
        if (option.state.testFlag(QStyle::State_Selected)) {
            painter->fillRect(option.rect, QColor(200, 40, 40, 90));
        }
        if (option.state.testFlag(QStyle::State_HasFocus)) {
            painter->fillRect(option.rect.adjusted(0, 0, 0, -option.rect.height() / 2), QColor(40, 200, 40, 90));
        }
        if (!option.state.testFlag(QStyle::State_Enabled)) {
            painter->fillRect(option.rect.adjusted(4, 4, -4, -4), QColor(0, 0, 0, 60));
        }
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(option.rect, Qt::AlignVCenter, index.data().toString());
    }
};

// The same table painted by the table's own paint.
class TablesOwnPaint : public ObjectTableView {
protected:
    void paintEvent(QPaintEvent* event) override { QTableView::paintEvent(event); }
};

void setUp(QTableView& view, QStandardItemModel& model, StateDelegate& delegate)
{
    view.setModel(&model);
    view.setItemDelegate(&delegate);
    for (int column = 0; column < model.columnCount(); ++column) {
        view.setColumnWidth(column, 60 + 10 * column);
    }
    view.resize(320, 300);
    view.show();
}

// The table paints its cells where the table's own paint would, in the states it
// would, each once, whatever the region asked for: rows placed from their numbers
// rather than from the header's positions of every row.
TEST(ObjectTableViewPaint, CellsAreWhereAndAsTheTablesOwnPaintDrawsThem)
{
    QStandardItemModel model(40, 4);
    for (int row = 0; row < model.rowCount(); ++row) {
        for (int column = 0; column < model.columnCount(); ++column) {
            auto* item = new QStandardItem(QStringLiteral("r%1c%2").arg(row).arg(column));
            if (row == 7) {
                item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
            }
            model.setItem(row, column, item);
        }
    }
    StateDelegate delegate;
    ObjectTableView own;
    TablesOwnPaint reference;
    setUp(own, model, delegate);
    setUp(reference, model, delegate);
    // A column moved, another hidden: visual order is not the model's.
    for (QTableView* view : {static_cast<QTableView*>(&own), static_cast<QTableView*>(&reference)}) {
        view->horizontalHeader()->moveSection(3, 1);
        view->setColumnHidden(2, true);
    }

    const struct {
        const char* name;
        int scrolled;
        QRegion region;
    } cases[] = {
        {"whole, at the top", 0, QRegion(0, 0, 320, 300)},
        {"whole, mid-row", 40, QRegion(0, 0, 320, 300)},
        {"two overlapping rectangles", 61, QRegion(10, 20, 150, 120) + QRegion(90, 60, 200, 150)},
        {"a strip down the right", 61, QRegion(250, 0, 40, 300)},
        {"past the last row", 1000, QRegion(0, 0, 320, 300)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (QTableView* view : {static_cast<QTableView*>(&own), static_cast<QTableView*>(&reference)}) {
            view->selectionModel()->select(QItemSelection(model.index(2, 0), model.index(5, 3)),
                                           QItemSelectionModel::ClearAndSelect);
            view->selectionModel()->select(model.index(7, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
            view->selectionModel()->setCurrentIndex(model.index(3, 1), QItemSelectionModel::NoUpdate);
            view->verticalScrollBar()->setValue(c.scrolled);
        }
        ASSERT_EQ(own.verticalScrollBar()->value(), reference.verticalScrollBar()->value());
        QImage ownImage(own.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        QImage referenceImage(ownImage.size(), ownImage.format());
        ownImage.fill(Qt::white);
        referenceImage.fill(Qt::white);
        own.viewport()->render(&ownImage, QPoint(), c.region, QWidget::DrawChildren);
        reference.viewport()->render(&referenceImage, QPoint(), c.region, QWidget::DrawChildren);
        EXPECT_TRUE(ownImage == referenceImage);
    }
}

}  // namespace
}  // namespace tarn
