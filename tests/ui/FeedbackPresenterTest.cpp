/*
 * Tests how the feedback presenter shows the state's toasts and bubbles inside a built window
 * content. The fixture reaches the presenter through the content and finds bubbles as direct
 * children of the window. Geometry is compared in window coordinates, so the toast stack, the
 * browser and the status dot can be checked against one another. Each test drives the presenter
 * only through the state's sendToast and sendBubble, then settles the event loop before reading
 * the result.
 */
#include "ui/ContentFixture.h"
#include "ui/UiTestSupport.h"

#include "app/text/L10n.h"
#include "ui/browser/ObjectBrowserView.h"
#include "ui/browser/StatusDotView.h"
#include "ui/views/DotBubbleView.h"
#include "ui/views/ToastPresenter.h"
#include "ui/views/ToastView.h"
#include "ui/window/FeedbackPresenter.h"
#include "ui/window/TripleSplitView.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace tarn {
namespace {

class FeedbackPresenterTest : public test::ContentFixture {
protected:
    // Dereferences without a check, so it relies on the built content always having a presenter.
    FeedbackPresenter& feedback() { return *content().feedback(); }

    QList<DotBubbleView*> bubbles()
    {
        // Only direct children are searched, so the count sees bubbles placed on the window itself
        // and ignores any nested deeper.
        return window().findChildren<DotBubbleView*>(QString(), Qt::FindDirectChildrenOnly);
    }

    // A rectangle of a widget in the window's coordinates.
    QRect inWindow(const QWidget* widget)
    {
        return {widget->mapTo(&window(), QPoint(0, 0)), widget->size()};
    }
};

// Six toasts alternate info and error (even numbers are errors); the stack keeps only the newest
// four, 3 to 6, in arrival order.
TEST_F(FeedbackPresenterTest, SixToastsFromTheStateLeaveTheNewestFourOverTheBrowser)
{
    for (int i = 1; i <= 6; ++i) {
        state().sendToast({QStringLiteral("message %1").arg(i), i % 2 == 0 ? ToastKind::error : ToastKind::info});
    }
    settle();
    QStringList texts;
    for (const ToastView* toast : feedback().toasts()->toasts()) {
        texts.append(toast->text());
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("message 3"), QStringLiteral("message 4"),
                                  QStringLiteral("message 5"), QStringLiteral("message 6")}));
    const QRect stack = inWindow(feedback().toasts()->container());
    const QRect browser = inWindow(content().browser());
    EXPECT_GE(stack.left(), browser.left());
    EXPECT_LE(stack.right(), browser.right());
    // The stack's bottom must leave at least 28 pixels of the window below it.
    EXPECT_LE(stack.bottom(), window().height() - 28);
}

TEST_F(FeedbackPresenterTest, TheBubbleStandsAboveTheStatusDotsPlaceAndASecondReplacesTheFirst)
{
    QWidget* anchor = feedback().bubbleAnchor();
    ASSERT_NE(anchor, nullptr);
    // The browser hands over its status dot, in its bottom-left corner.
    auto* browserView = qobject_cast<ObjectBrowserView*>(content().browser());
    ASSERT_NE(browserView, nullptr);
    EXPECT_EQ(anchor, browserView->statusDot());
    const QRect dot = inWindow(anchor);
    const QRect browser = inWindow(content().browser());
    EXPECT_TRUE(browser.contains(dot));
    // The dot must lie within twice anchorInset of the browser's left and bottom edges.
    EXPECT_LE(dot.left() - browser.left(), 2 * FeedbackPresenter::anchorInset);
    EXPECT_LE(browser.bottom() - dot.bottom(), 2 * FeedbackPresenter::anchorInset);

    state().sendBubble(QStringLiteral("Copied"));
    // No settle before this check: the first bubble must exist as soon as sendBubble returns.
    ASSERT_EQ(bubbles().size(), 1);
    // bottom() is inclusive, so bottom()+1 is the first row below the bubble; the bubble ends 6
    // pixels above the dot's top.
    EXPECT_EQ(bubbles().first()->geometry().bottom() + 1, dot.top() - 6);
    state().sendBubble(QStringLiteral("Link copied"));
    settle();
    // After the loop settles, the second message has replaced the first rather than stacking
    // beside it.
    ASSERT_EQ(bubbles().size(), 1);
    EXPECT_EQ(bubbles().first()->text(), QStringLiteral("Link copied"));

    // The browser's own dot takes over from the stand-in.
    auto* statusDot = new QWidget(content().browser());
    statusDot->setGeometry(300, 200, 10, 10);
    statusDot->show();
    feedback().setBubbleAnchor(statusDot);
    settle();
    // Once a real dot is handed over and the loop has run, no child named statusDotStandIn remains
    // in the browser.
    EXPECT_EQ(content().browser()->findChild<QWidget*>(QStringLiteral("statusDotStandIn")), nullptr);
    state().sendBubble(QStringLiteral("Copied"));
    EXPECT_EQ(bubbles().first()->geometry().bottom() + 1, inWindow(statusDot).top() - 6);
}

// The stand-in lies where the dot will be, and a dot under anything paints its frames
// rather than copy them: it is out of the way as soon as the dot is handed over, even
// inside a running loop, whose deletions wait for its next turn.
TEST_F(FeedbackPresenterTest, TheStandInIsHiddenAtOnceWhenTheDotIsHandedOver)
{
    QWidget browser;
    browser.resize(300, 200);
    // A bare QWidget as the browser offers no dot, so the presenter places its statusDotStandIn
    // widget there.
    FeedbackPresenter feedback(state(), &browser);
    browser.show();
    const QPointer<QWidget> standIn = browser.findChild<QWidget*>(QStringLiteral("statusDotStandIn"));
    ASSERT_FALSE(standIn.isNull());
    ASSERT_TRUE(standIn->isVisible());
    auto* dot = new QWidget(&browser);
    dot->setGeometry(10, 180, 14, 14);
    feedback.setBubbleAnchor(dot);
    // Checked before any settle: hiding is immediate, while the widget's deletion comes later.
    EXPECT_FALSE(standIn->isVisible());
    settle();
    // The QPointer turns null only once the widget is deleted, which needs the event loop's turn.
    EXPECT_TRUE(standIn.isNull());
}

TEST_F(FeedbackPresenterTest, ARebuiltContentTakesTheOldToastsAwayAndShowsNewOnesInAStackOfItsOwn)
{
    state().sendToast({QStringLiteral("before"), ToastKind::info});
    const QPointer<QWidget> oldStack = feedback().toasts()->container();
    ASSERT_FALSE(oldStack.isNull());
    // Rebuilding the content in another language must destroy the old toast container along with
    // its toasts.
    build(QStringLiteral("zh"));
    EXPECT_TRUE(oldStack.isNull());

    state().sendToast({QStringLiteral("after"), ToastKind::info});
    ASSERT_EQ(feedback().toasts()->toasts().size(), 1);
    EXPECT_EQ(feedback().toasts()->toasts().first()->text(), QStringLiteral("after"));
    // One ToastView in the whole window proves that no toast from the old stack survived under
    // another parent.
    EXPECT_EQ(window().findChildren<ToastView*>().size(), 1);
}

TEST_F(FeedbackPresenterTest, GrabsOfToastsInTheWindow)
{
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("zh")}) {
        build(language);
        useConfig(test::sampleAccounts(true).config);
        state().sendToast({L10n::t(QStringLiteral("connection_ok")), ToastKind::info});
        state().sendToast({L10n::t(QStringLiteral("upload_failed_reason"), 2, QStringLiteral("IMG_0412.HEIC"),
                                   QStringLiteral("HTTP 403 AccessDenied: the access key has no permission to write "
                                                  "to this bucket, or the bucket policy denies PutObject")),
                           ToastKind::error});
        state().sendToast({L10n::t(QStringLiteral("copied")), ToastKind::info});
        state().sendBubble(L10n::t(QStringLiteral("copied")));
        settle();
        test::saveGrab(&window(), language);
        // Three toasts stay under the limit of four, so none is dropped before the grab.
        EXPECT_EQ(feedback().toasts()->toasts().size(), 3);
    }
}

}  // namespace
}  // namespace tarn
