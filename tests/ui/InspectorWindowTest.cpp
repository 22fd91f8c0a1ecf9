#include "app/AppStateTestAccess.h"
#include "ui/ContentFixture.h"
#include "ui/PreviewTestFiles.h"
#include "ui/UiTestSupport.h"
#include "ui/inspector/InspectorView.h"
#include "ui/preview/MediaControlBar.h"
#include "ui/preview/MediaPreview.h"
#include "ui/browser/ObjectBrowserView.h"
#include "ui/browser/ObjectTableView.h"
#include "ui/preview/PreviewHost.h"
#include "ui/preview/WebPreview.h"
#include "ui/window/InspectorContainer.h"

#include <QApplication>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace tarn {
namespace {

// The inspector in the window, as the program builds it.
class InspectorWindowTest : public test::ContentFixture {
protected:
    void SetUp() override
    {
        m_sample = test::sampleAccounts(false);
        useConfig(m_sample.config);
    }

    InspectorView* inspector() { return qobject_cast<InspectorView*>(content().inspectorContainer()->inspector()); }

    // A change of the selection asks the state to refresh the inspector; what its
    // preview then reaches without a stored secret is its own business, so a test lets
    // it end (the object no longer loading) before publishing a ready file of its own.
    bool waitForTheStatesOwnPreview()
    {
        return QTest::qWaitFor(
            [this] {
                const InlinePreviewState::Kind kind = state().inlinePreviewState().kind;
                return kind != InlinePreviewState::Kind::loading && kind != InlinePreviewState::Kind::downloading;
            },
            10000);
    }

    test::SampleAccounts m_sample;
    test::PreviewTestFiles m_files;
};

TEST_F(InspectorWindowTest, TheWindowsInspectorShowsTheSelection)
{
    ASSERT_NE(inspector(), nullptr);
    for (const char* language : {"zh", "en"}) {
        build(QString::fromLatin1(language));
        AppStateTestAccess::showListing(state(), m_sample.photos.id, m_sample.photos.id, "",
                                        {{"cover.jpg", 1200}, {"notes.md", 300}}, {{"2024/"}, {"raw/"}});
        state().setSelectedObjectKeys({"notes.md"});
        settle();
        EXPECT_EQ(inspector()->currentLayout(), InspectorView::Layout::object);
        ASSERT_TRUE(waitForTheStatesOwnPreview());

        const QString page = m_files.write(QStringLiteral("notes.md"),
                                           "# Trip notes\n\nPhotos from **August**, sorted by day.\n\n"
                                           "- Day 1: harbour\n- Day 2: hills\n");
        AppStateTestAccess::setInlinePreviewState(state(),
                                                  InlinePreviewState::ready("notes.md", QUrl::fromLocalFile(page)));
        settle();
        auto* web = qobject_cast<WebPreview*>(inspector()->previewContent());
        ASSERT_NE(web, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([web] { return web->isLoaded(); }, 5000));
        test::saveGrab(&window(), QString::fromLatin1(language));

        // A folder, then nothing: the refresh follows each change of the selection.
        state().setSelectedObjectKeys({"2024/"});
        settle();
        EXPECT_EQ(inspector()->currentLayout(), InspectorView::Layout::folder);
        EXPECT_EQ(inspector()->previews()->cachedPreview(), nullptr);
        state().setSelectedObjectKeys({});
        settle();
        EXPECT_EQ(inspector()->currentLayout(), InspectorView::Layout::empty);
    }
}

// The player's position slider, which waits disabled until the sound can be sought,
// keeps its place among the pane's stops: Tab goes from Play to it, then on to Mute.
TEST_F(InspectorWindowTest, TabGoesFromPlayToThePositionOnceTheSoundCanBeSought)
{
    ASSERT_TRUE(test::startMediaFramework());
    AppStateTestAccess::showListing(state(), m_sample.photos.id, m_sample.photos.id, "", {{"tone.wav", 16'044}});
    state().setSelectedObjectKeys({"tone.wav"});
    settle();
    ASSERT_TRUE(waitForTheStatesOwnPreview());
    const QString sound = m_files.wav(QStringLiteral("tone.wav"), 1000);
    AppStateTestAccess::setInlinePreviewState(state(),
                                              InlinePreviewState::ready("tone.wav", QUrl::fromLocalFile(sound)));
    settle();
    auto* media = qobject_cast<MediaPreview*>(inspector()->previewContent());
    ASSERT_NE(media, nullptr);
    MediaControlBar* bar = media->controlBar();
    ASSERT_TRUE(QTest::qWaitFor([bar] { return bar->positionSlider()->isEnabled(); }, 10000));
    bar->playButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(bar->playButton(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), bar->positionSlider());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    auto* next = qobject_cast<QToolButton*>(QApplication::focusWidget());
    ASSERT_NE(next, nullptr) << "the mute button";
    EXPECT_EQ(next->parentWidget(), bar);
    EXPECT_NE(next, bar->playButton());
}

// Tab from the table reaches the pane's controls whatever the preview shown, and
// whatever was shown before it: a player, a PDF's page bar, a Markdown page, a text,
// an image. A preview's controls made after the pane once took the pane's stops to
// the end of the window's chain, past the toolbar.
TEST_F(InspectorWindowTest, TabFromTheTableReachesThePaneForEveryPreviewInAnyOrder)
{
    ASSERT_TRUE(test::startMediaFramework());
    const QString sound = m_files.wav(QStringLiteral("tone.wav"), 1000);
    const QString pages = m_files.pdf(QStringLiteral("guide.pdf"), 2);
    const QString page = m_files.write(QStringLiteral("notes.md"), "# Notes\n\nA line.\n");
    const QString plain = m_files.write(QStringLiteral("readme.txt"), "plain text\n");
    const QString picture = m_files.png(QStringLiteral("cover.png"), QSize(40, 30));
    const std::pair<const char*, QString> files[] = {{"tone.wav", sound},  {"guide.pdf", pages},
                                                     {"notes.md", page},   {"tone.wav", sound},
                                                     {"cover.png", picture}, {"guide.pdf", pages},
                                                     {"readme.txt", plain}, {"tone.wav", sound}};
    for (const char* language : {"zh", "en"}) {
        SCOPED_TRACE(language);
        build(QString::fromLatin1(language));
        AppStateTestAccess::showListing(state(), m_sample.photos.id, m_sample.photos.id, "",
                                        {{"cover.png", 100}, {"guide.pdf", 100}, {"notes.md", 20},
                                         {"readme.txt", 11}, {"tone.wav", 16'044}});
        settle();
        auto* table = qobject_cast<ObjectBrowserView*>(content().browser())->table();
        for (const auto& [name, file] : files) {
            SCOPED_TRACE(name);
            state().setSelectedObjectKeys({name});
            settle();
            ASSERT_TRUE(waitForTheStatesOwnPreview());
            AppStateTestAccess::setInlinePreviewState(state(), InlinePreviewState::ready(name, QUrl::fromLocalFile(file)));
            settle();
            ASSERT_NE(inspector()->previewContent(), nullptr);
            table->setFocus(Qt::OtherFocusReason);
            settle();
            QTest::keyClick(table, Qt::Key_Tab);
            settle();
            QWidget* now = QApplication::focusWidget();
            ASSERT_NE(now, nullptr);
            EXPECT_TRUE(inspector()->isAncestorOf(now)) << now->metaObject()->className() << " "
                                                        << now->objectName().toStdString();
        }
    }
}

}  // namespace
}  // namespace tarn
