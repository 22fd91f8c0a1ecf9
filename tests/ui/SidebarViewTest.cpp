/*
 * Tests the sidebar that lists storage accounts and their buckets as a two-level tree, using a
 * ContentFixture that supplies the app state, the built window and helpers such as useConfig,
 * build and settle. Each test publishes a configuration with useConfig, reads the model back
 * through outline and row, drives the tree with synthetic mouse events through click and clickAt,
 * then checks both the tree's selection and the app state. Model indexes are looked up again after
 * every useConfig or other change to the list, because a publication may rebuild the rows. The
 * file also covers the logo over the list, the MakerSite setting parser and the notice shown when
 * the configuration cannot be read.
 */
#include "ui/ContentFixture.h"
#include "ui/UiTestSupport.h"

#include "app/AppStateTestAccess.h"
#include "app/text/L10n.h"
#include "ui/sidebar/ConfigReadFailureNotice.h"
#include "ui/sidebar/HoverFadeLogoView.h"
#include "ui/sidebar/SidebarDelegate.h"
#include "ui/sidebar/SidebarModel.h"
#include "ui/sidebar/SidebarTree.h"
#include "ui/sidebar/SidebarView.h"
#include "ui/theme/MakerSite.h"
#include "ui/theme/TarnTheme.h"
#include "ui/views/SelectableText.h"
#include "ui/window/MainWindow.h"

#include "app/FinishWithin.h"
#include "core/ScopedEnv.h"
#include "core/TestFiles.h"

#include <QAction>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <memory>

namespace tarn {
namespace {

class SidebarViewTest : public test::ContentFixture {
protected:
    // Both accessors dereference what the sidebar returns without a check, so they can only be
    // used once the fixture has built the sidebar.
    SidebarTree& tree() { return *sidebar().tree(); }
    SidebarModel& model() { return *sidebar().model(); }

    // The list as it reads, one line per row: group titles as shown, rows indented,
    // a bucket's star as "*" when it is a favourite.
    QStringList outline()
    {
        QStringList lines;
        // Two levels only: top-level rows are group headers and their children are rows. For
        // example, a group with two buckets followed by an empty group gives "G", "  a", "  b",
        // "H".
        for (int g = 0; g < model().rowCount(); ++g) {
            const QModelIndex group = model().index(g, 0);
            lines.append(group.data().toString());
            for (int r = 0; r < model().rowCount(group); ++r) {
                const QModelIndex row = model().index(r, 0, group);
                // The two-space indent and the " *" suffix match the expected lists in the tests,
                // so a favourite bucket reads as "  photos *" in both of its places.
                lines.append(QStringLiteral("  ") + row.data().toString() +
                             (row.data(SidebarModel::favoriteRole).toBool() ? QStringLiteral(" *") : QString()));
            }
        }
        return lines;
    }

    // A favourite bucket appears both under the favourites header and under its account, so the
    // group title is what tells the two copies apart; the first row with matching text in the
    // first matching group wins.
    QModelIndex row(const QString& group, const QString& text)
    {
        for (int g = 0; g < model().rowCount(); ++g) {
            const QModelIndex header = model().index(g, 0);
            if (header.data().toString() != group) {
                continue;
            }
            for (int r = 0; r < model().rowCount(header); ++r) {
                if (model().index(r, 0, header).data().toString() == text) {
                    return model().index(r, 0, header);
                }
            }
        }
        // The failure is non-fatal: the test goes on with an invalid index, which makes later
        // comparisons fail instead of crashing.
        ADD_FAILURE() << "no row " << text.toStdString() << " in " << group.toStdString();
        return {};
    }

    QModelIndex selectedRow()
    {
        const QModelIndexList rows = tree().selectionModel()->selectedRows();
        // An empty selection and a selection of several rows both give the invalid index, so a
        // check against a real row fails in either case.
        return rows.size() == 1 ? rows.first() : QModelIndex();
    }

    void click(const QModelIndex& index, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // visualRect is in viewport coordinates, which is what clickAt expects; for a header this
        // clicks the middle of the header line.
        clickAt(tree().visualRect(index).center(), button, modifiers);
    }

    void clickAt(const QPoint& point, Qt::MouseButton button = Qt::LeftButton,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Item views take mouse input on their viewport rather than on the view itself, and settle
        // lets queued updates finish before the caller checks anything.
        QTest::mouseClick(tree().viewport(), button, modifiers, point);
        settle();
    }
};

TEST_F(SidebarViewTest, ListsOneGroupPerAccountInUpperCaseAndAnAccountWithoutBucketsAsAHeaderAlone)
{
    // With false the sample has no favourites, so the outline starts straight with the account
    // groups, and the third account, which has no buckets, appears as a header with no rows under
    // it.
    useConfig(test::sampleAccounts(false).config);
    EXPECT_EQ(outline(), (QStringList{QStringLiteral("CORVANE TARN"), QStringLiteral("  photos"),
                                      QStringLiteral("  backups"), QStringLiteral("  设计稿"),
                                      QStringLiteral("ALIYUN OSS"), QStringLiteral("  archive"),
                                      QStringLiteral("  logs"), QStringLiteral("TENCENT COS")}));
    // Every group is open; a header is never selectable.
    for (int g = 0; g < model().rowCount(); ++g) {
        EXPECT_TRUE(tree().isExpanded(model().index(g, 0)));
        EXPECT_FALSE(model().index(g, 0).flags().testFlag(Qt::ItemIsSelectable));
    }
    // Index (0, 0) is the first group header; clicking it must neither select anything nor pick a
    // bucket in the state.
    click(model().index(0, 0));
    EXPECT_FALSE(selectedRow().isValid());
    EXPECT_FALSE(state().selectedBucketID().has_value());
}

TEST_F(SidebarViewTest, FavouritesComeFirstWithFilledOrangeStarsInBothOfTheirRows)
{
    const test::SampleAccounts sample = test::sampleAccounts(true);
    useConfig(sample.config);
    // With favourites on, two extra groups come first: favourite buckets, then favourite folders
    // written as "bucket / folder", and each favourite bucket also keeps its starred row under its
    // account.
    EXPECT_EQ(outline(), (QStringList{QStringLiteral("FAVORITES"), QStringLiteral("  archive *"),
                                      QStringLiteral("  photos *"), QStringLiteral("FAVORITE FOLDERS"),
                                      QStringLiteral("  photos / summer trip"), QStringLiteral("CORVANE TARN"),
                                      QStringLiteral("  photos *"), QStringLiteral("  backups"),
                                      QStringLiteral("  设计稿"), QStringLiteral("ALIYUN OSS"),
                                      QStringLiteral("  archive *"), QStringLiteral("  logs"),
                                      QStringLiteral("TENCENT COS")}));

    // The star is painted filled in the system orange for a favourite, and not for others.
    const QImage image = tree().viewport()->grab().toImage();
    // The star rectangle comes from the same layout the delegate paints with, and visualRect and
    // the grab share viewport coordinates, so the scan looks at exactly the star's pixels; a
    // colour within 24 of the theme's orange counts as a match.
    auto hasOrangeStar = [&](const QModelIndex& index) {
        const QRect star = SidebarDelegate::layout(tree().visualRect(index), true).star;
        for (int y = star.top(); y <= star.bottom(); ++y) {
            for (int x = star.left(); x <= star.right(); ++x) {
                if (test::sameColor(image.pixelColor(x, y), TarnTheme::color(ThemeColor::systemOrange), 24)) {
                    return true;
                }
            }
        }
        return false;
    };
    EXPECT_TRUE(hasOrangeStar(row(QStringLiteral("FAVORITES"), QStringLiteral("photos"))));
    EXPECT_TRUE(hasOrangeStar(row(QStringLiteral("CORVANE TARN"), QStringLiteral("photos"))));
    // A bucket that is not a favourite has no orange pixel anywhere in its star area.
    EXPECT_FALSE(hasOrangeStar(row(QStringLiteral("CORVANE TARN"), QStringLiteral("backups"))));
}

TEST_F(SidebarViewTest, TheStarTogglesTheFavouriteAndTheGearEditsTheBucketWithoutSelectingTheRow)
{
    const test::SampleAccounts sample = test::sampleAccounts(false);
    useConfig(sample.config);
    const QModelIndex logs = row(QStringLiteral("ALIYUN OSS"), QStringLiteral("logs"));
    // The layout gives the star and gear rectangles inside the row, so the clicks below hit those
    // parts rather than the row body.
    const SidebarDelegate::Layout parts = SidebarDelegate::layout(tree().visualRect(logs), true);

    clickAt(parts.star.center());
    // Fatal, because the outline check that follows relies on the favourites group now existing.
    ASSERT_EQ(state().config().favoriteBucketIDs, std::vector<Uuid>{sample.logs.id});
    EXPECT_EQ(outline().mid(0, 2), (QStringList{QStringLiteral("FAVORITES"), QStringLiteral("  logs *")}));
    EXPECT_FALSE(state().selectedBucketID().has_value());

    const QModelIndex backups = row(QStringLiteral("CORVANE TARN"), QStringLiteral("backups"));
    // The layout is computed again from a fresh index, because adding the favourites group above
    // has moved every account row down.
    clickAt(SidebarDelegate::layout(tree().visualRect(backups), true).gear.center());
    ASSERT_TRUE(state().editingBucket().has_value());
    EXPECT_EQ(state().editingBucket()->id, sample.backups.id);
    EXPECT_TRUE(state().showingBucketEditor());
    EXPECT_FALSE(state().selectedBucketID().has_value());
    EXPECT_FALSE(selectedRow().isValid());

    // The favourite's star in the favourites group takes it away again.
    clickAt(SidebarDelegate::layout(tree().visualRect(row(QStringLiteral("FAVORITES"), QStringLiteral("logs"))), true)
                .star.center());
    // Removing the only favourite also removes the favourites group, so the account group is the
    // first line again.
    EXPECT_TRUE(state().config().favoriteBucketIDs.empty());
    EXPECT_EQ(outline().first(), QStringLiteral("CORVANE TARN"));
}

TEST_F(SidebarViewTest, AFavouriteFolderOpensItsFolderAndTheHighlightMovesToItsBucket)
{
    const test::SampleAccounts sample = test::sampleAccounts(true);
    useConfig(sample.config);
    // The folder row sets both the bucket and the folder prefix in the state; the tree then marks
    // the bucket's row rather than the folder row.
    click(row(QStringLiteral("FAVORITE FOLDERS"), QStringLiteral("photos / summer trip")));

    EXPECT_EQ(state().selectedBucketID(), sample.photos.id);
    EXPECT_EQ(state().currentPrefix(), sample.favoriteFolder);
    // A favourite bucket's row is the one among the favourites.
    EXPECT_EQ(selectedRow(), row(QStringLiteral("FAVORITES"), QStringLiteral("photos")));

    // A bucket row opens the bucket at its root.
    click(row(QStringLiteral("CORVANE TARN"), QStringLiteral("backups")));
    EXPECT_EQ(state().selectedBucketID(), sample.backups.id);
    EXPECT_EQ(state().currentPrefix(), "");
    EXPECT_EQ(selectedRow(), row(QStringLiteral("CORVANE TARN"), QStringLiteral("backups")));
}

TEST_F(SidebarViewTest, TheSelectionFollowsTheStateAndIsClearedWhenNoBucketIsShown)
{
    const test::SampleAccounts sample = test::sampleAccounts(true);
    useConfig(sample.config);
    // Counts every bucket switch from here on, so the three switches below must give exactly three
    // signals.
    QSignalSpy switches(&state(), &AppState::selectedBucketIDChanged);

    state().switchBucket(sample.logs.id, {});
    settle();
    EXPECT_EQ(selectedRow(), row(QStringLiteral("ALIYUN OSS"), QStringLiteral("logs")));
    state().switchBucket(sample.archive.id, {});
    settle();
    // With favourites on, archive is shown twice; following the state picks its copy in the
    // favourites group.
    EXPECT_EQ(selectedRow(), row(QStringLiteral("FAVORITES"), QStringLiteral("archive")));

    state().switchBucket(std::nullopt, {});
    settle();
    EXPECT_TRUE(tree().selectionModel()->selectedRows().isEmpty());
    // Following the state never switches it again.
    EXPECT_EQ(switches.count(), 3);
    EXPECT_FALSE(state().selectedBucketID().has_value());

    // A bucket in a closed group leaves the selection as it is...
    state().switchBucket(sample.logs.id, {});
    settle();
    // With favourites on, group 2 is the first account, which holds the bucket shown next;
    // collapsing it hides that row.
    tree().collapse(model().index(2, 0));
    // Shows a listing for that bucket through the test access, so the state changes without any
    // click in the sidebar.
    AppStateTestAccess::showListing(state(), sample.designs.id, sample.designs.id, {}, {});
    settle();
    EXPECT_EQ(selectedRow(), row(QStringLiteral("ALIYUN OSS"), QStringLiteral("logs")));
    // ...until the next reload opens every group again.
    useConfig(state().config());
    EXPECT_TRUE(tree().isExpanded(model().index(2, 0)));
    // The reload opens the group, so the bucket that was hidden can now take the selection.
    EXPECT_EQ(selectedRow(), row(QStringLiteral("CORVANE TARN"), QStringLiteral("设计稿")));
}

TEST_F(SidebarViewTest, EveryGroupOpensAgainAfterEachReload)
{
    const test::SampleAccounts sample = test::sampleAccounts(true);
    useConfig(sample.config);
    // Groups 0, 2 and 3 are the favourites group and the first two account groups.
    for (int g : {0, 2, 3}) {
        tree().collapse(model().index(g, 0));
    }
    // A publication that changes no row (a setting elsewhere) reloads the list too.
    AppConfig config = state().config();
    // Flipping the language code between "en" and "zh" makes the configuration differ while every
    // row stays the same.
    config.languageCode = config.languageCode == "en" ? "zh" : "en";
    useConfig(config);
    for (int g = 0; g < model().rowCount(); ++g) {
        EXPECT_TRUE(tree().isExpanded(model().index(g, 0))) << g;
    }
}

TEST_F(SidebarViewTest, TheUserCannotClearTheSelection)
{
    const test::SampleAccounts sample = test::sampleAccounts(false);
    useConfig(sample.config);
    const QModelIndex photos = row(QStringLiteral("CORVANE TARN"), QStringLiteral("photos"));
    click(photos);
    ASSERT_EQ(selectedRow(), photos);
    // Started after the first click, so any later count shows that one of the gestures below
    // switched the bucket.
    QSignalSpy switches(&state(), &AppState::selectedBucketIDChanged);

    // A Control click on a selected row would usually deselect it; here the row stays selected.
    click(photos, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(selectedRow(), photos);
    // Below the last row, on a header, with the right button on another row, by
    // dragging over rows: nothing changes.
    clickAt(QPoint(40, tree().viewport()->height() - 4));
    click(model().index(1, 0));
    click(row(QStringLiteral("ALIYUN OSS"), QStringLiteral("logs")), Qt::RightButton);
    QTest::mousePress(tree().viewport(), Qt::LeftButton, {}, tree().visualRect(photos).center());
    // A move with the left button held, over the first group's second row, between the press and
    // the release on photos, standing in for a drag across rows.
    QMouseEvent drag(QEvent::MouseMove, QPointF(tree().visualRect(model().index(1, 0, model().index(0, 0))).center()),
                     tree().viewport()->mapToGlobal(tree().visualRect(photos).center()), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(tree().viewport(), &drag);
    QTest::mouseRelease(tree().viewport(), Qt::LeftButton, {}, tree().visualRect(photos).center());
    settle();

    EXPECT_EQ(selectedRow(), photos);
    EXPECT_EQ(state().selectedBucketID(), sample.photos.id);
    EXPECT_EQ(switches.count(), 0);
}

// A favourite is listed twice. The copy the user chose keeps the highlight, and a
// right click elsewhere changes neither the highlight nor where the keyboard is.
TEST_F(SidebarViewTest, TheCopyOfAFavouriteThatWasChosenKeepsTheHighlight)
{
    const test::SampleAccounts sample = test::sampleAccounts(true);
    useConfig(sample.config);
    const QModelIndex underAccount = row(QStringLiteral("CORVANE TARN"), QStringLiteral("photos"));
    click(underAccount);
    EXPECT_EQ(state().selectedBucketID(), sample.photos.id);
    EXPECT_EQ(selectedRow(), underAccount);
    // Publishing the same configuration again must keep the copy under the account selected, not
    // move to the favourites copy.
    useConfig(state().config());
    EXPECT_EQ(selectedRow(), row(QStringLiteral("CORVANE TARN"), QStringLiteral("photos"))) << "after a reload";

    // One target is in the same group as the selected row and one is in another group, so both
    // cases of a right click elsewhere are covered.
    for (const char* target : {"backups", "logs"}) {
        SCOPED_TRACE(target);
        QWidget* focusBefore = QApplication::focusWidget();
        const QModelIndex current = tree().currentIndex();
        const QModelIndex other = std::string(target) == "logs"
                                      ? row(QStringLiteral("ALIYUN OSS"), QStringLiteral("logs"))
                                      : row(QStringLiteral("CORVANE TARN"), QStringLiteral("backups"));
        QTest::mousePress(tree().viewport(), Qt::RightButton, Qt::NoModifier, tree().visualRect(other).center());
        QTest::mouseRelease(tree().viewport(), Qt::RightButton, Qt::NoModifier, tree().visualRect(other).center());
        settle();
        // A right click on a row may open its context menu as a popup; closing it keeps it from
        // catching the next iteration's clicks.
        if (QWidget* menu = QApplication::activePopupWidget()) {
            menu->close();
            settle();
        }
        EXPECT_EQ(selectedRow(), row(QStringLiteral("CORVANE TARN"), QStringLiteral("photos")));
        EXPECT_EQ(tree().currentIndex(), current);
        EXPECT_EQ(QApplication::focusWidget(), focusBefore);
        EXPECT_EQ(state().selectedBucketID(), sample.photos.id);
        // The second copy of the same bucket must not be selected along with the first.
        EXPECT_FALSE(tree().selectionModel()->isSelected(row(QStringLiteral("FAVORITES"), QStringLiteral("photos"))));
    }
    test::saveGrab(&sidebar());

    // Another bucket moves the highlight to that bucket's first row.
    state().switchBucket(sample.archive.id, {});
    settle();
    EXPECT_EQ(selectedRow(), row(QStringLiteral("FAVORITES"), QStringLiteral("archive")));
}

TEST_F(SidebarViewTest, TheMenuActsOnTheRowClicked)
{
    const test::SampleAccounts sample = test::sampleAccounts(true);
    useConfig(sample.config);
    // Photos is selected first, so it can be checked below that the menu actions leave the
    // selection alone.
    state().switchBucket(sample.photos.id, {});
    settle();

    // The test takes ownership of the returned menu, and a null pointer means no menu for that
    // index.
    const std::unique_ptr<QMenu> bucketMenu(sidebar().makeContextMenu(row(QStringLiteral("ALIYUN OSS"), QStringLiteral("logs"))));
    ASSERT_NE(bucketMenu, nullptr);
    QStringList titles;
    for (const QAction* action : bucketMenu->actions()) {
        titles.append(test::shownText(action->text()));
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Settings"), QStringLiteral("Favorite"), QStringLiteral("Test Connection")}));
    // Actions are triggered by position: the first opens the bucket editor for the clicked row,
    // and the second makes it a favourite.
    bucketMenu->actions().at(0)->trigger();
    EXPECT_EQ(state().editingBucket()->id, sample.logs.id);
    bucketMenu->actions().at(1)->trigger();
    EXPECT_EQ(state().config().favoriteBucketIDs.front(), sample.logs.id);
    EXPECT_EQ(state().selectedBucketID(), sample.photos.id);

    const std::unique_ptr<QMenu> folderMenu(
        sidebar().makeContextMenu(row(QStringLiteral("FAVORITE FOLDERS"), QStringLiteral("photos / summer trip"))));
    ASSERT_NE(folderMenu, nullptr);
    ASSERT_EQ(folderMenu->actions().size(), 1);
    EXPECT_EQ(test::shownText(folderMenu->actions().at(0)->text()), QStringLiteral("Remove from Favorites"));
    // The only action on a folder row takes the folder out of the favourite folders.
    folderMenu->actions().at(0)->trigger();
    EXPECT_TRUE(state().config().favoriteDirectories.empty());

    // A group header and an invalid index both give no menu.
    EXPECT_EQ(sidebar().makeContextMenu(model().index(0, 0)), nullptr);
    EXPECT_EQ(sidebar().makeContextMenu({}), nullptr);
}

TEST_F(SidebarViewTest, ABucketRenamedKeepsTheListAndAChangedListKeepsTheSelectionAndScroll)
{
    test::SampleAccounts sample = test::sampleAccounts(false);
    // Forty more buckets in the second account make the list tall enough to scroll past 300
    // pixels.
    for (int i = 0; i < 40; ++i) {
        sample.config.profiles[1].bucketNames.push_back("bucket-" + std::to_string(100 + i));
    }
    useConfig(sample.config);
    click(row(QStringLiteral("ALIYUN OSS"), QStringLiteral("logs")));
    QScrollBar* scroll = tree().verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 300);
    scroll->setValue(300);
    // A reset means the model was rebuilt; no reset means the rows were updated in place.
    QSignalSpy resets(&model(), &QAbstractItemModel::modelReset);

    // Only a name changes: the rows are changed in place.
    sample.config.bucketSettings[sample.logs.id.toString()].displayName = "server logs";
    useConfig(sample.config);
    EXPECT_EQ(resets.count(), 0);
    // The row is looked up by its new name; the selection has stayed on it.
    EXPECT_EQ(selectedRow(), row(QStringLiteral("ALIYUN OSS"), QStringLiteral("server logs")));
    EXPECT_EQ(scroll->value(), 300);

    // New rows (a favourite and a bucket sync's find): the list is built anew, the
    // selection and the scroll position stay.
    sample.config.profiles[0].bucketNames.push_back("fresh");
    useConfig(sample.config);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(selectedRow(), row(QStringLiteral("ALIYUN OSS"), QStringLiteral("server logs")));
    EXPECT_EQ(scroll->value(), 300);
}

// A bucket's name is the imported file's or the user's words: its tooltip shows them
// as written, not as markup.
TEST_F(SidebarViewTest, TheTooltipOfACutNameShowsItAsWritten)
{
    test::SampleAccounts sample = test::sampleAccounts(false);
    // The name is made of markup tags, so an unescaped tooltip would render them and lose the
    // words as written.
    const QString name = QStringLiteral("<font size=6 color=red>a very long bucket name</font> <b>with markup</b>");
    sample.config.bucketSettings[sample.logs.id.toString()].displayName = name.toStdString();
    useConfig(sample.config);
    const QModelIndex logs = row(QStringLiteral("ALIYUN OSS"), name);
    const QPoint at = tree().visualRect(logs).center() - QPoint(20, 0);
    QHelpEvent help(QEvent::ToolTip, at, tree().viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree().viewport(), &help);
    ASSERT_TRUE(QToolTip::isVisible());
    // Parsing the tooltip as HTML and reading it back as plain text gives the original name only
    // if the tags were escaped.
    QTextDocument shown;
    shown.setHtml(QToolTip::text());
    EXPECT_EQ(shown.toPlainText(), name);
    QToolTip::hideText();
}

TEST_F(SidebarViewTest, ALongListCanBeScrolledOutFromUnderTheLogoAndAShortOneCannot)
{
    test::SampleAccounts sample = test::sampleAccounts(false);
    useConfig(sample.config);
    // With the short sample list no space is kept below the rows.
    EXPECT_EQ(tree().bottomInset(), 0);

    for (int i = 0; i < 40; ++i) {
        sample.config.profiles[2].bucketNames.push_back("bucket-" + std::to_string(100 + i));
    }
    useConfig(sample.config);
    // The reserve is the logo's height plus the sidebar's gap below it plus 10 pixels.
    const int reserve = sidebar().logo()->height() + SidebarView::logoBottomGap + 10;
    EXPECT_EQ(tree().bottomInset(), reserve);
    // Scrolled fully down, the last row of the third account, which now holds the forty extra
    // buckets, must end at or above the logo's top edge.
    tree().verticalScrollBar()->setValue(tree().verticalScrollBar()->maximum());
    settle();
    const QModelIndex group = model().index(2, 0);
    const QRect last = tree().visualRect(model().index(model().rowCount(group) - 1, 0, group));
    // The logo's position is in sidebar coordinates and is mapped into the viewport so it can be
    // compared with visualRect.
    const int logoTop = tree().viewport()->mapFrom(&sidebar(), sidebar().logo()->pos()).y();
    EXPECT_LE(last.bottom(), logoTop);
}

TEST_F(SidebarViewTest, TheLogoFadesUnderThePointerAndWithoutASiteLetsClicksThrough)
{
    HoverFadeLogoView& logo = *sidebar().logo();
    EXPECT_DOUBLE_EQ(logo.imageAlpha(), HoverFadeLogoView::restAlpha);
    // No site is configured by default: a click on the logo opens nothing and
    // reaches the list under it.
    EXPECT_FALSE(logo.hasOnClick());
    // Transparent for mouse events, so a click on it goes to the tree underneath.
    EXPECT_TRUE(logo.testAttribute(Qt::WA_TransparentForMouseEvents));
    const QPoint onLogo = tree().viewport()->mapFrom(&sidebar(), logo.geometry().center());
    // The pointer moves over the viewport, not the logo, yet the logo fades, since the logo itself
    // takes no mouse events here.
    QTest::mouseMove(tree().viewport(), onLogo);
    settle();
    EXPECT_DOUBLE_EQ(logo.imageAlpha(), HoverFadeLogoView::hoverAlpha);
    // Moving to 10 pixels from the top of the viewport, away from the logo, brings it back to its
    // resting alpha.
    QTest::mouseMove(tree().viewport(), QPoint(onLogo.x(), 10));
    settle();
    EXPECT_DOUBLE_EQ(logo.imageAlpha(), HoverFadeLogoView::restAlpha);
    clickAt(onLogo);
    // With no site set, clicking where the logo is opens no address.
    EXPECT_TRUE(m_ui.openedUrls.empty());
}

TEST(MakerSite, OnlyAWebAddressWithAHostIsASite)
{
    EXPECT_TRUE(MakerSite::url().isEmpty());  // none is set in the build
    // An empty setting, one without a scheme, one with another scheme and one with no host all
    // give an empty address; surrounding spaces are trimmed from an accepted one.
    EXPECT_TRUE(MakerSite::fromSetting(QString()).isEmpty());
    EXPECT_TRUE(MakerSite::fromSetting(QStringLiteral("tarn.example")).isEmpty());
    EXPECT_TRUE(MakerSite::fromSetting(QStringLiteral("ftp://tarn.example")).isEmpty());
    EXPECT_TRUE(MakerSite::fromSetting(QStringLiteral("https://")).isEmpty());
    EXPECT_EQ(MakerSite::fromSetting(QStringLiteral(" https://tarn.example/about ")),
              QUrl(QStringLiteral("https://tarn.example/about")));
}

TEST(HoverFadeLogoView, AClickInsideRunsItsActionAndTheWheelScrollsTheList)
{
    // Built without the fixture: a bare host with the list and the logo as siblings, the logo
    // drawn over the list.
    QWidget host;
    host.resize(300, 400);
    auto* list = new SidebarTree(&host);
    auto* rows = new SidebarModel(list);
    std::vector<SidebarNode> buckets;
    // Sixty rows in a 400-pixel-high list leave room to scroll.
    for (int i = 0; i < 60; ++i) {
        BucketConfig bucket;
        bucket.id = Uuid::random();
        bucket.displayName = "bucket " + std::to_string(i);
        buckets.push_back(SidebarNode::bucketRow(bucket));
    }
    rows->setNodes({SidebarNode::group(QStringLiteral("Account"), "profile:1", buckets)}, {});
    list->setModel(rows);
    list->expandAll();
    list->setGeometry(0, 0, 300, 400);
    auto* logo = new HoverFadeLogoView(QImage(), &host);
    logo->setGeometry(20, 300, 200, 60);
    // Wheel events on the logo are passed on to this list.
    logo->setScrollForwardTarget(list);
    int clicks = 0;
    logo->setOnClick([&clicks] { ++clicks; });
    host.show();

    QTest::mouseClick(logo, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
    // A press inside followed by a release outside the logo, 20 pixels to its left, does not count
    // as a click.
    QTest::mousePress(logo, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(logo, Qt::LeftButton, {}, QPoint(-20, 5));
    EXPECT_EQ(clicks, 1);

    // An angle delta of -120 is one notch of the wheel scrolling down, so the list's scroll value
    // must rise above zero.
    QWheelEvent wheel(QPointF(10, 10), logo->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(logo, &wheel);
    EXPECT_GT(list->verticalScrollBar()->value(), 0);
}

TEST_F(SidebarViewTest, GrabsOfSeveralAccountsWithFavourites)
{
    test::SampleAccounts sample = test::sampleAccounts(true);
    // A name too long for the pane is cut with an ellipsis before the star.
    sample.config.profiles[2].bucketNames = {"company-archive-2019-2024-cold-storage"};
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("zh")}) {
        // The window is built again in each language before the configuration is published into
        // it.
        build(language);
        useConfig(sample.config);
        state().switchBucket(sample.backups.id, {});
        settle();
        // The selection of the list without focus (the browser has it), then with.
        test::saveGrab(&sidebar(), language + QStringLiteral("-unfocused"));
        // Focus moves to the list so the second grab shows the selection as it looks with focus.
        tree().setFocus();
        settle();
        test::saveGrab(&sidebar(), language + QStringLiteral("-focused"), 2.0);
        // Group 2 is the first account with favourites on; its title is read from the model so the
        // check works in both languages.
        EXPECT_EQ(selectedRow(), row(model().index(2, 0).data().toString(), QStringLiteral("backups")));
    }
}

// The configuration could not be read: the empty list says why, where the user's file
// is now (whole however narrow the pane, selectable, copied exactly), what to do, and
// a button opens its folder. A screen reader hears it as an alert, and every control
// of it has a name. It stays until an account is there.
TEST_F(SidebarViewTest, AnUnreadableConfigurationIsToldInTheEmptyListUntilAnAccountComes)
{
    std::filesystem::create_directories(m_configStore.configURL().parent_path());
    // The JSON is cut off before it ends, so reading the configuration fails.
    test::writeFile(m_configStore.configURL(), "{\"schemaVersion\": 2, \"profiles\": 7");
    {
        // The state takes the environment's language; the panes are built in each below.
        const test::ScopedEnv language("LANGUAGE", "en_US");
        // The load must finish within the helper's time limit; the environment variable only holds
        // inside this block.
        ASSERT_TRUE(test::finishWithin(state().loadIfNeeded()));
    }
    ASSERT_TRUE(state().configReadFailure());
    // The failure record names the file the unreadable configuration was kept in, which must exist
    // on disk.
    const std::filesystem::path copy = state().configReadFailure()->file;
    ASSERT_TRUE(std::filesystem::exists(copy));
    const QString path = QString::fromStdString(copy.string());

    for (const QString& language : {QStringLiteral("en"), QStringLiteral("zh")}) {
        SCOPED_TRACE(language.toStdString());
        build(language);
        // At the default window size the sidebar is narrow, so a long path has to wrap.
        window().resize(MainWindow::defaultSize);
        settle();
        ConfigReadFailureNotice* notice = sidebar().configReadFailureNotice();
        ASSERT_TRUE(notice->isVisible());
        EXPECT_EQ(notice->titleLabel()->text(), L10n::t(QStringLiteral("config_read_failure_title")));
        EXPECT_EQ(notice->messageLabel()->text(), L10n::t(QStringLiteral("config_read_failure_kept")));
        EXPECT_EQ(notice->adviceLabel()->text(), L10n::t(QStringLiteral("config_read_failure_repair_copy")));
        EXPECT_EQ(notice->openFolderButton()->text(), L10n::t(QStringLiteral("open_containing_folder")));
        // The reason text starts with the localised prefix, formatted with an empty argument and
        // trimmed.
        EXPECT_TRUE(notice->reasonText()->text().startsWith(
            L10n::t(QStringLiteral("config_read_failure_reason"), QString()).trimmed()));

        // The whole path, on as many lines as the pane's width needs, none cut off.
        SelectableText* file = notice->fileText();
        EXPECT_EQ(file->text(), path);
        // The label is at least as tall as its wrapped text needs at its width, and taller than a
        // single line.
        EXPECT_GE(file->height(), file->heightForWidth(file->width()));
        EXPECT_GT(file->height(), QFontMetrics(file->font()).height()) << "a long path on one line is cut";
        // The notice must end above the sidebar's bottom bar.
        EXPECT_LE(notice->geometry().bottom(), sidebar().height() - SidebarView::bottomBarHeight);
        test::saveGrab(&sidebar(), QStringLiteral("config-read-failure-") + language);
        EXPECT_TRUE(file->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
        file->selectAll();
        file->copy();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), path);

        QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(notice);
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->role(), QAccessible::AlertMessage);
        EXPECT_EQ(alert->text(QAccessible::Name), notice->titleLabel()->text());
        for (QWidget* control : std::initializer_list<QWidget*>{file, notice->reasonText(), notice->openFolderButton()}) {
            QAccessibleInterface* named = QAccessible::queryAccessibleInterface(control);
            ASSERT_NE(named, nullptr);
            EXPECT_FALSE(named->text(QAccessible::Name).isEmpty()) << control->metaObject()->className();
        }
    }

    m_ui.openedFiles.clear();
    QTest::mouseClick(sidebar().configReadFailureNotice()->openFolderButton(), Qt::LeftButton);
    // Opening the folder may happen later, so the test waits up to five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_ui.openedFiles.empty(); }, 5000));
    EXPECT_EQ(m_ui.openedFiles, std::vector<std::filesystem::path>{copy.parent_path()});

    // Once a configuration with accounts is published, the notice is hidden.
    useConfig(test::sampleAccounts(false).config);
    EXPECT_FALSE(sidebar().configReadFailureNotice()->isVisible());
}

}  // namespace
}  // namespace tarn
