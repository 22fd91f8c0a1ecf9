#include "ui/browser/ObjectTableView.h"

#include <QDebug>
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

// What a change of selection repaints, by the table and by the table's own.
class SelectionRegions : public ObjectTableView {
public:
    QRegion own(const QItemSelection& selection) const { return visualRegionForSelection(selection); }
    QRegion tables(const QItemSelection& selection) const { return QTableView::visualRegionForSelection(selection); }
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

// Where a cell lies, which cell a point is in, what a selection repaints and where a
// scroll to a cell goes: as the table's own has them, worked out from row numbers.
TEST(ObjectTableViewPaint, CellsArePlacedAndScrolledToAsTheTablesOwnPlacesThem)
{
    QStandardItemModel model(40, 4);
    StateDelegate delegate;
    SelectionRegions table;
    setUp(table, model, delegate);
    table.horizontalHeader()->moveSection(3, 1);
    table.setColumnHidden(2, true);
    const QRect shown = table.viewport()->rect();
    for (const int scrolled : {0, 40, 61, 1000}) {
        SCOPED_TRACE(scrolled);
        table.verticalScrollBar()->setValue(scrolled);
        for (int row = 0; row < model.rowCount(); ++row) {
            for (int column = 0; column < model.columnCount(); ++column) {
                const QModelIndex index = model.index(row, column);
                ASSERT_EQ(table.visualRect(index), table.QTableView::visualRect(index)) << row << "," << column;
            }
        }
        for (int y = -5; y < shown.height() + 5; y += 7) {
            for (int x = -5; x < shown.width() + 5; x += 23) {
                ASSERT_EQ(table.indexAt({x, y}), table.QTableView::indexAt({x, y})) << x << "," << y;
            }
        }
        // Whole rows, as this table selects them; a block of cells; one cell.
        const QItemSelection selections[] = {
            QItemSelection(model.index(2, 0), model.index(5, 3)),
            QItemSelection(model.index(30, 1), model.index(38, 2)),
            QItemSelection(model.index(9, 3), model.index(9, 3)),
        };
        for (const QItemSelection& selection : selections) {
            // All of what the table's own repaints in sight, and no more than its outline:
            // the own leaves out a pixel at the right and bottom edge, and reaches past
            // the viewport.
            const QRegion own = table.own(selection);
            const QRegion tables = table.tables(selection) & QRegion(shown);
            EXPECT_TRUE((tables - own).isEmpty()) << qPrintable(QDebug::toString(tables - own));
            EXPECT_TRUE((own - tables.boundingRect().adjusted(0, 0, 1, 1)).isEmpty());
            EXPECT_TRUE(shown.contains(own.boundingRect()) || own.isEmpty());
        }
    }
    const QAbstractItemView::ScrollHint hints[] = {QAbstractItemView::EnsureVisible, QAbstractItemView::PositionAtTop,
                                                   QAbstractItemView::PositionAtBottom,
                                                   QAbstractItemView::PositionAtCenter};
    for (const QAbstractItemView::ScrollHint hint : hints) {
        for (const int from : {0, 61, 1000}) {
            for (const int row : {0, 3, 11, 20, 39}) {
                SCOPED_TRACE(testing::Message() << "hint " << hint << " from " << from << " to row " << row);
                table.verticalScrollBar()->setValue(from);
                table.QTableView::scrollTo(model.index(row, 1), hint);
                const int tables = table.verticalScrollBar()->value();
                table.verticalScrollBar()->setValue(from);
                table.scrollTo(model.index(row, 1), hint);
                EXPECT_EQ(table.verticalScrollBar()->value(), tables);
            }
        }
    }
}

// The hidden row header does not follow the current row: it would ask where the
// row lies, and after a page of rows is added that works out every row's place.
TEST(ObjectTableViewPaint, TheHiddenRowHeaderIsNotToldOfTheCurrentRow)
{
    class CountingHeader : public QHeaderView {
    public:
        using QHeaderView::QHeaderView;
        int currentChanges = 0;

    protected:
        void currentChanged(const QModelIndex& current, const QModelIndex& previous) override
        {
            ++currentChanges;
            QHeaderView::currentChanged(current, previous);
        }
    };
    QStandardItemModel model(40, 4);
    StateDelegate delegate;
    ObjectTableView table;
    auto* header = new CountingHeader(Qt::Vertical);
    table.setVerticalHeader(header);
    header->hide();
    setUp(table, model, delegate);
    // (Given a selection model, a view is told of its current row once, as it is then.)
    header->currentChanges = 0;
    for (const int row : {3, 4, 39}) {
        table.setCurrentIndex(model.index(row, 0));
    }
    EXPECT_EQ(table.currentIndex().row(), 39);
    EXPECT_EQ(header->currentChanges, 0);
    // A model of its own brings a selection model of its own.
    QStandardItemModel another(5, 2);
    table.setModel(&another);
    header->currentChanges = 0;
    table.setCurrentIndex(another.index(2, 0));
    table.setCurrentIndex(another.index(4, 0));
    EXPECT_EQ(header->currentChanges, 0);
}

}  // namespace
}  // namespace tarn
