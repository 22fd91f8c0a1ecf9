#include "ui/theme/QuietShow.h"

#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace tarn {
namespace {

struct EnterCounter : QWidget {
    int enters = 0;
    bool event(QEvent* event) override
    {
        enters += event->type() == QEvent::Enter ? 1 : 0;
        return QWidget::event(event);
    }
};

// A window of two panes: the pointer rests on one of them while a widget comes in the
// right one, below a strip at its top: shown on its own, or as a stacked page.
struct Panes {
    QWidget window;
    QWidget* left = new QWidget();
    QWidget* right = new QWidget();
    QStackedWidget* stack = new QStackedWidget();
    EnterCounter* shown = new EnterCounter();

    explicit Panes(bool stacked)
    {
        auto* split = new QHBoxLayout(&window);
        split->setContentsMargins(0, 0, 0, 0);
        split->addWidget(left, 1);
        split->addWidget(right, 1);
        auto* column = new QVBoxLayout(right);
        column->setContentsMargins(0, 0, 0, 0);
        column->addSpacing(20);
        if (stacked) {
            stack->addWidget(new QWidget());
            stack->addWidget(shown);
            column->addWidget(stack, 1);
        } else {
            delete stack;
            stack = nullptr;
            column->addWidget(shown, 1);
            shown->hide();
        }
        window.resize(400, 200);
        window.show();
    }

    // Shows the widget the way Qt does, or the quiet way.
    void bringIn(bool quietly) const
    {
        if (stack == nullptr) {
            quietly ? showQuietly(shown) : shown->show();
            return;
        }
        if (quietly) {
            const QuietShowing quiet(stack);
            stack->setCurrentWidget(shown);
        } else {
            stack->setCurrentWidget(shown);
        }
    }

    void takeAway() const
    {
        stack != nullptr ? stack->setCurrentIndex(0) : shown->hide();
    }

    void pointAt(QWidget* pane) const
    {
        QCursor::setPos(pane->mapToGlobal(QPoint(pane->width() / 2, pane->height() - 10)));
    }
};

// The widget comes in placed as Qt places one it shows itself, and a widget appearing
// under a still pointer is told the pointer entered it; where the pointer is over
// another pane, nothing is to be told. The parent is left as it was: a widget Qt shows
// there afterwards under the pointer is told of it.
TEST(QuietShow, AWidgetComesInPlacedAndToldOfThePointerAsQtWouldTellIt)
{
    for (const bool stacked : {false, true}) {
        SCOPED_TRACE(stacked ? "a stacked page" : "a widget shown on its own");
        QRect placedByQt;
        {
            Panes panes(stacked);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&panes.window));
            panes.bringIn(false);
            placedByQt = panes.shown->geometry();
            ASSERT_FALSE(placedByQt.isEmpty());
        }
        for (const bool pointerOverIt : {false, true}) {
            SCOPED_TRACE(pointerOverIt ? "the pointer where it comes" : "the pointer over the other pane");
            Panes panes(stacked);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&panes.window));
            QWidget* under = pointerOverIt ? panes.right : panes.left;
            panes.pointAt(under);
            ASSERT_TRUE(QTest::qWaitFor([&] { return under->underMouse(); }));

            panes.bringIn(true);
            EXPECT_TRUE(panes.shown->isVisible());
            EXPECT_EQ(panes.shown->geometry(), placedByQt);
            EXPECT_EQ(panes.shown->enters, pointerOverIt ? 1 : 0);
            EXPECT_EQ(panes.shown->underMouse(), pointerOverIt);

            panes.takeAway();
            panes.pointAt(panes.right);
            ASSERT_TRUE(QTest::qWaitFor([&] { return panes.right->underMouse(); }));
            const int before = panes.shown->enters;
            panes.bringIn(false);
            EXPECT_EQ(panes.shown->enters, before + 1);
        }
    }
}

// Where nothing was shown, nothing is laid out before Qt would lay it out: a change of
// size waits for the layout's own turn, as without the mark.
TEST(QuietShow, WhereNothingIsShownNothingIsLaidOutBeforeItsTurn)
{
    Panes panes(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panes.window));
    panes.pointAt(panes.left);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panes.left->underMouse(); }));
    const QRect before = panes.stack->geometry();
    {
        const QuietShowing quiet(panes.right);
        panes.right->layout()->setContentsMargins(0, 40, 0, 0);
    }
    EXPECT_EQ(panes.stack->geometry(), before);
    EXPECT_TRUE(QTest::qWaitFor([&] { return panes.stack->geometry() != before; }));
}

}  // namespace
}  // namespace tarn
