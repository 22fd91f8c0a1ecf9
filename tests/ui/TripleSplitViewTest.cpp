/*
 * Tests the three-pane view of sidebar, browser and inspector in the main window by changing app
 * state and dragging the splitter's handles with the mouse. The fixture launches the window and
 * exposes pane widths read straight from the widgets. Dividers are moved by pressing a handle,
 * sending one move and releasing. The tests cover starting widths and limits, clamping and keeping
 * a dragged width, hiding and sliding the inspector, reopening it by pulling its divider, how the
 * selected row draws when the window is narrowest, and when a refresh is signalled.
 */
#include "ui/UiTestSupport.h"
#include "ui/WindowFixture.h"

#include "app/AppStateTestAccess.h"
#include "app/state/AppState.h"
#include "ui/browser/BrowserTableModel.h"
#include "ui/browser/ObjectBrowserView.h"
#include "ui/browser/ObjectTableView.h"
#include "ui/inspector/ActionTile.h"
#include "ui/inspector/InspectorView.h"
#include "ui/theme/TarnTheme.h"
#include "ui/window/InspectorContainer.h"
#include "ui/window/MainWindow.h"
#include "ui/window/SeparatorSplitter.h"
#include "ui/window/SeparatorSplitterHandle.h"
#include "ui/window/TripleSplitView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tarn {
namespace {

using test::settle;

class TripleSplitViewTest : public test::WindowFixture {
protected:
    // Each test calls launch() in its own SetUp, so it begins with a newly launched window at its
    // default layout.
    void SetUp() override { launch(); }

    AppState& state() { return m_delegate->state(); }
    TripleSplitView& split() { return *m_delegate->content(); }
    SeparatorSplitter& splitter() { return *split().splitter(); }
    int sidebarWidth() { return split().sidebar()->width(); }
    int browserWidth() { return split().browser()->width(); }
    int inspectorWidth() { return split().inspectorContainer()->width(); }
    int splitWidth() { return splitter().width(); }

    // A drag of a divider with the mouse, from its middle to where it would leave
    // the pane right of it `rightWidth` pixels wide.
    void dragDivider(int divider, int rightWidth)
    {
        // In a QSplitter, handle i sits before widget i and handle 0 is never shown, so divider 0
        // (sidebar|browser) is handle 1 and divider 1 (browser|inspector) is handle 2.
        QSplitterHandle* handle = splitter().handle(divider + 1);
        const QPoint grab(handle->width() / 2, handle->height() / 2);
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, grab);
        // The handle's left edge is chosen so `rightWidth` pixels remain after it; e.g. a 1000 px
        // splitter with 1 px handles and rightWidth 320 puts the handle's left edge at 679.
        const int handleLeft = splitWidth() - splitter().handleWidth() - rightWidth;
        const QPoint target = splitter().mapToGlobal(QPoint(handleLeft + grab.x(), grab.y()));
        // The move carries LeftButton in its held-buttons state, so the pressed handle receives it
        // as a drag rather than a hover.
        QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(target), target, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, handle->mapFromGlobal(target));
    }

    void showInspector(bool showing)
    {
        AppStateTestAccess::setShowingPreview(state(), showing);
    }
};

TEST_F(TripleSplitViewTest, PlacesTheSidebarAndTheInspectorAtTheirWidthsAndTheBrowserBetween)
{
    EXPECT_EQ(sidebarWidth(), TripleSplitView::sidebarInitialWidth);
    EXPECT_EQ(inspectorWidth(), InspectorContainer::initialWidth);
    // The three panes plus the two handles fill the splitter exactly, so no other widget takes any
    // width.
    EXPECT_EQ(sidebarWidth() + browserWidth() + inspectorWidth() + 2 * splitter().handleWidth(), splitWidth());
    EXPECT_EQ(split().sidebar()->minimumWidth(), 220);
    EXPECT_EQ(split().sidebar()->maximumWidth(), 300);
    EXPECT_EQ(split().browser()->minimumWidth(), 300);
    EXPECT_EQ(split().inspectorContainer()->maximumWidth(), 440);

    // A wider window widens the browser alone.
    m_delegate->window()->resize(1400, 800);
    settle();
    EXPECT_EQ(sidebarWidth(), TripleSplitView::sidebarInitialWidth);
    EXPECT_EQ(inspectorWidth(), InspectorContainer::initialWidth);
    // currentWidth() is the width the container keeps for the inspector, and it stays at the
    // initial value after the window is resized.
    EXPECT_EQ(split().inspectorContainer()->currentWidth(), InspectorContainer::initialWidth);
}

TEST_F(TripleSplitViewTest, ADragOfTheInspectorsDividerStaysWithinItsLimitsAndIsKept)
{
    const struct {
        int leave;
        int expected;
    } cases[] = {{100, 280}, {600, 440}, {320, 320}, {280, 280}, {440, 440}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leave);
        dragDivider(1, c.leave);
        EXPECT_EQ(inspectorWidth(), c.expected);
        EXPECT_EQ(split().inspectorContainer()->currentWidth(), c.expected);
        EXPECT_EQ(split().inspectorContainer()->inspector()->width(), c.expected);
    }
    // Hiding collapses the pane to 0, and showing it again gives back the last dragged width, 440,
    // which shows the dragged width is kept.
    showInspector(false);
    EXPECT_EQ(inspectorWidth(), 0);
    showInspector(true);
    EXPECT_EQ(inspectorWidth(), 440);
}

// At the window's narrowest with the inspector at its widest, the table fits its pane
// (scrolling sideways) and the selected row's band ends, rounded, before the divider.
TEST_F(TripleSplitViewTest, AtTheNarrowestTheSelectedRowEndsRoundedBeforeTheDivider)
{
    const Uuid bucket = Uuid::random();
    AppStateTestAccess::showListing(state(), bucket, bucket, "",
                                    {{"a-rather-long-report-name-for-the-quarter.pdf", 910}, {"notes.txt", 5}}, {});
    state().setSelectedObjectKeys({"notes.txt"});
    m_delegate->window()->resize(MainWindow::minimumWindowSize);
    settle();
    // With the window at its minimum size and the inspector at its maximum, the browser pane is as
    // narrow as it gets.
    dragDivider(1, InspectorContainer::maxWidth);
    auto* browser = qobject_cast<ObjectBrowserView*>(split().browser());
    ASSERT_NE(browser, nullptr);
    browser->table()->setFocus();
    settle();
    QWidget* viewport = browser->table()->viewport();
    // Both right edges are mapped into the split view's coordinates so they can be compared
    // directly.
    const int paneRight = split().browser()->mapTo(&split(), QPoint(split().browser()->width(), 0)).x();
    const int tableRight = viewport->mapTo(&split(), QPoint(viewport->width(), 0)).x();
    EXPECT_LE(tableRight, paneRight) << "the table runs on under the divider";

    const std::optional<int> row = browser->model()->findRow("notes.txt");
    ASSERT_TRUE(row.has_value());
    const QRect cells = browser->table()->visualRect(browser->model()->index(*row, 0));
    const QImage shown = viewport->grab().toImage();
    const QColor band = TarnTheme::color(ThemeColor::selectedContentBackground);
    // A column 5 px in from the viewport's right edge. The band must cover the row's middle 8 px
    // to the left of it, but not this column near the row's top and bottom, which is how the
    // rounded end is detected (colour tolerance 12).
    const int lastBand = shown.width() - 5;
    ASSERT_TRUE(test::sameColor(shown.pixelColor(lastBand - 8, cells.center().y()), band, 12));
    for (const int y : {cells.top() + 1, cells.bottom() - 1}) {
        EXPECT_FALSE(test::sameColor(shown.pixelColor(lastBand, y), band, 12)) << y;
    }
    test::saveGrab(m_delegate->window());
}

TEST_F(TripleSplitViewTest, OnlyTheInspectorsDividerIsConstrained)
{
    // Asking for a sidebar of roughly 100 px is raised to its 220 minimum, and roughly 500 px is
    // cut to its 300 maximum; these limits come from the widget's own sizes.
    dragDivider(0, splitWidth() - 100);
    EXPECT_EQ(sidebarWidth(), 220);
    dragDivider(0, splitWidth() - 500);
    EXPECT_EQ(sidebarWidth(), 300);
    // For divider 0, constrainSplitPosition returns the position it is given unchanged.
    EXPECT_EQ(split().constrainSplitPosition(123, 0), 123);
}

TEST_F(TripleSplitViewTest, PullingTheHiddenInspectorOutShowsItWithTheCurrentSelection)
{
    const Uuid bucket = Uuid::random();
    AppStateTestAccess::showListing(state(), bucket, bucket, "", {{"README.md", 910}}, {{"docs/"}});
    state().setSelectedObjectKeys({"README.md"});
    settle();
    auto* inspector = qobject_cast<InspectorView*>(split().inspectorContainer()->inspector());
    ASSERT_NE(inspector, nullptr);
    ASSERT_EQ(inspector->currentLayout(), InspectorView::Layout::object);

    // Hidden, another selection, then the divider pulled out of the window's edge.
    showInspector(false);
    EXPECT_EQ(inspectorWidth(), 0);
    EXPECT_FALSE(inspector->isVisible()) << "nothing in a closed pane takes the keyboard";
    state().setSelectedObjectKeys({"docs/"});
    settle();
    // A position at the far edge keeps the handle fully inside the splitter, which leaves the
    // inspector at zero width and showingPreview false.
    EXPECT_EQ(split().constrainSplitPosition(splitWidth(), 1), splitWidth() - splitter().handleWidth())
        << "pushed against the edge, it stays closed";
    EXPECT_FALSE(state().showingPreview());
    // Dragging the divider out to 320 turns showingPreview on and sets the width directly, without
    // a slide; the inspector shows the folder layout for the selection made while it was hidden.
    dragDivider(1, 320);
    settle();
    EXPECT_TRUE(state().showingPreview());
    EXPECT_FALSE(split().isSliding());
    EXPECT_EQ(inspectorWidth(), 320);
    EXPECT_TRUE(inspector->isVisible());
    EXPECT_EQ(inspector->currentLayout(), InspectorView::Layout::folder);
    const QList<ActionTile*> tiles = inspector->actionTiles();
    ASSERT_FALSE(tiles.isEmpty());
    EXPECT_EQ(tiles.front()->iconName(), QStringLiteral("folder"));

    // A pull of a few pixels opens it at its smallest width.
    showInspector(false);
    // A 5 px pull is below the minimum, so the pane opens at minWidth rather than staying closed.
    dragDivider(1, 5);
    EXPECT_TRUE(state().showingPreview());
    EXPECT_EQ(inspectorWidth(), InspectorContainer::minWidth);
}

TEST_F(TripleSplitViewTest, TheInspectorSlidesFromWhereTheDividerStands)
{
    // Animations are turned on for this scope, so showing and hiding take time instead of
    // finishing at once.
    const test::ScopedAnimations animations(true);
    auto* inspector = split().inspectorContainer()->inspector();

    showInspector(false);
    EXPECT_TRUE(split().isSliding());
    // Waits up to 2000 ms until the slide has narrowed the pane below 300 px, which is partway
    // through the slide.
    ASSERT_TRUE(QTest::qWaitFor([&] { return inspectorWidth() < 300; }, 2000));
    // The inspector is not squeezed: it keeps its width and is clipped.
    EXPECT_EQ(inspector->width(), InspectorContainer::initialWidth);

    // Turning back before the end starts from the divider's place, not from an end.
    const int reversedAt = inspectorWidth();
    showInspector(true);
    EXPECT_TRUE(split().isSliding());
    // Reversing the slide keeps the current width within 2 px instead of jumping to either end.
    EXPECT_NEAR(inspectorWidth(), reversedAt, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !split().isSliding(); }, 2000));
    EXPECT_EQ(inspectorWidth(), InspectorContainer::initialWidth);

    // Asking for where it already is starts nothing.
    showInspector(true);
    // The pane is already at the shown state, so no slide starts.
    EXPECT_FALSE(split().isSliding());
}

TEST_F(TripleSplitViewTest, AnotherSelectionAsksForTheInspectorOnceAndTheSameOneNot)
{
    // Counts inspectorRefreshNeeded emissions. Setting the same key set again adds nothing, while
    // a changed set or an empty selection each add exactly one.
    QSignalSpy refreshes(&split(), &TripleSplitView::inspectorRefreshNeeded);
    state().setSelectedObjectKeys({"a.txt"});
    EXPECT_EQ(refreshes.count(), 1);
    state().setSelectedObjectKeys({"a.txt"});
    EXPECT_EQ(refreshes.count(), 1);
    state().setSelectedObjectKeys({"a.txt", "b.txt"});
    EXPECT_EQ(refreshes.count(), 2);
    state().setSelectedObjectKeys({});
    EXPECT_EQ(refreshes.count(), 3);
}

}  // namespace
}  // namespace tarn
