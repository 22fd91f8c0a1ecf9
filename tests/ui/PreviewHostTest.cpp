#include "app/text/L10n.h"
#include "ui/AccessibleEventLog.h"
#include "ui/PreviewTestFiles.h"
#include "ui/preview/CircularProgressView.h"
#include "ui/preview/FileCardPreview.h"
#include "ui/preview/ImagePreview.h"
#include "ui/preview/MediaFramework.h"
#include "ui/preview/MediaPreview.h"
#include "ui/preview/PageBrowser.h"
#include "ui/preview/PdfPreview.h"
#include "ui/preview/PreviewHost.h"
#include "ui/preview/PreviewPlaceholder.h"
#include "ui/preview/TextPreview.h"
#include "ui/preview/WebPreview.h"
#include "ui/window/CoalescedCall.h"

#include <QApplication>
#include <QMediaPlayer>
#include <QPdfDocument>
#include <QPointer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace tarn {
namespace {

using test::PreviewTestFiles;

ObjectItem object(const std::string& key, std::int64_t size = 1024)
{
    ObjectItem item;
    item.key = key;
    item.size = size;
    return item;
}

std::optional<ObjectDetails> detailsWithType(const std::string& contentType)
{
    ObjectDetails details;
    details.contentType = contentType;
    return details;
}

class PreviewHostTest : public ::testing::Test {
protected:
    // What the pane does on each rebuild: its card shows whatever the host gives.
    QWidget* rebuild(const ObjectItem& item, const InlinePreviewState& state,
                     const std::optional<ObjectDetails>& details = std::nullopt)
    {
        return place(m_host.preview(item, state, details));
    }

    // What the card showed before waits there, hidden, when the host keeps it, and
    // goes otherwise, as in the pane.
    QWidget* place(QWidget* view)
    {
        if (!m_card) {
            m_card = std::make_unique<QWidget>();
            new QVBoxLayout(m_card.get());
        }
        QLayout* layout = m_card->layout();
        for (QWidget* shown : m_card->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (shown != view && !shown->isHidden()) {
                shown->hide();
                if (!m_host.keeps(shown)) {
                    layout->removeWidget(shown);
                    deleteAfterRest(shown);
                }
            }
        }
        if (layout->indexOf(view) < 0) {
            layout->addWidget(view);
        }
        view->show();
        return view;
    }

    PreviewTestFiles m_files;
    PreviewHost m_host{PreviewActions{}};
    std::unique_ptr<QWidget> m_card;
};

TEST_F(PreviewHostTest, StatesWithoutAReadyViewShowTextOrTheRing)
{
    L10n::setLanguageCode(QStringLiteral("en"));
    const ObjectItem item = object("docs/a.txt");
    const QString loading = L10n::t(QStringLiteral("preview_loading"));
    auto placeholderText = [&](const InlinePreviewState& state) {
        auto* placeholder = qobject_cast<PreviewPlaceholder*>(rebuild(item, state));
        return placeholder != nullptr ? placeholder->text() : QStringLiteral("(not a placeholder)");
    };
    EXPECT_EQ(placeholderText(InlinePreviewState::unsupported(QStringLiteral("Too large"))), QStringLiteral("Too large"));
    EXPECT_EQ(placeholderText(InlinePreviewState::failed(QStringLiteral("Access Denied"))), QStringLiteral("Access Denied"));
    EXPECT_EQ(placeholderText(InlinePreviewState::loading(item.key)), loading);
    EXPECT_EQ(placeholderText(InlinePreviewState::empty()), loading);
    EXPECT_EQ(placeholderText(InlinePreviewState::folder()), loading);
    // Another object's download or ready file is not this object's preview.
    EXPECT_EQ(placeholderText(InlinePreviewState::downloading("docs/b.txt")), loading);
    EXPECT_EQ(placeholderText(InlinePreviewState::ready("docs/b.txt", QUrl::fromLocalFile(m_files.path("b.txt")))),
              loading);
    EXPECT_EQ(m_host.cachedPreview(), nullptr);

    EXPECT_NE(qobject_cast<CircularProgressView*>(rebuild(item, InlinePreviewState::downloading(item.key))), nullptr);
    L10n::setLanguageCode(QStringLiteral("zh"));
}

// A Markdown page and a text are read with a caret, as a reader reads a document: the
// keys move it line by line and a reader hears each move; the view is named after the
// file it shows.
TEST_F(PreviewHostTest, PagesAndTextsAreReadWithACaretAndNamedAfterTheirFile)
{
    const QUrl markdown = QUrl::fromLocalFile(
        m_files.write(QStringLiteral("README.md"), "# Tarn\n\nFirst paragraph.\n\nSecond paragraph.\n"));
    const QUrl text = QUrl::fromLocalFile(m_files.write(QStringLiteral("server.log"), "one\ntwo\nthree\n"));
    for (const char* language : {"en", "zh"}) {
        L10n::setLanguageCode(QString::fromLatin1(language));
        struct Case {
            std::string key;
            QUrl url;
            std::optional<ObjectDetails> details;
            QString file;
        };
        for (const Case& c : {Case{"docs/README.md", markdown, std::nullopt, QStringLiteral("README.md")},
                              Case{"logs/server.log", text, detailsWithType("text/plain"), QStringLiteral("server.log")}}) {
            SCOPED_TRACE(c.key + " " + language);
            QWidget* view = rebuild(object(c.key), InlinePreviewState::ready(c.key, c.url), c.details);
            QWidget* readable = nullptr;
            if (auto* page = qobject_cast<WebPreview*>(view)) {
                ASSERT_TRUE(QTest::qWaitFor([page] { return page->isLoaded(); }, 20000));
                readable = page->browser();
                EXPECT_TRUE(page->browser()->textInteractionFlags() & Qt::LinksAccessibleByKeyboard);
                EXPECT_TRUE(page->browser()->textInteractionFlags() & Qt::TextSelectableByKeyboard);
            } else if (auto* plain = qobject_cast<TextPreview*>(view)) {
                ASSERT_TRUE(QTest::qWaitFor([plain] { return plain->isLoaded(); }, 20000));
                readable = plain->view();
                EXPECT_TRUE(plain->view()->textInteractionFlags() & Qt::TextSelectableByKeyboard);
            }
            ASSERT_NE(readable, nullptr);
            EXPECT_EQ(readable->accessibleName(), L10n::t(QStringLiteral("preview_of"), c.file));

            m_card->show();
            QApplication::setActiveWindow(m_card.get());
            readable->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(readable->hasFocus());
            test::AccessibleEventLog said;
            QTest::keyClick(readable, Qt::Key_Down);
            QTest::keyClick(readable, Qt::Key_Down);
            const std::vector<test::AccessibleEventLog::Entry> moves = said.of(QAccessible::TextCaretMoved);
            ASSERT_EQ(moves.size(), 2u);
            EXPECT_EQ(moves.back().object, readable);
            EXPECT_GT(moves.back().cursor, moves.front().cursor);
            EXPECT_EQ(moves.back().name, readable->accessibleName());
        }
    }
    L10n::setLanguageCode(QStringLiteral("zh"));
}

TEST_F(PreviewHostTest, TheReadyViewFollowsTheChoice)
{
    // A player at once, as for every sound or video after the first of a session.
    ASSERT_TRUE(test::startMediaFramework());
    const QUrl png = QUrl::fromLocalFile(m_files.png(QStringLiteral("a.png"), QSize(4, 4)));
    const QUrl text = QUrl::fromLocalFile(m_files.write(QStringLiteral("a.txt"), "text"));
    struct Case {
        std::string key;
        std::optional<ObjectDetails> details;
        QUrl url;
        const QMetaObject* view;
        int height;
    };
    const std::vector<Case> cases{
        {"x.bin", detailsWithType("Image/PNG"), png, &ImagePreview::staticMetaObject, 340},
        {"notes.md", std::nullopt, text, &WebPreview::staticMetaObject, 420},
        {"page.htm", std::nullopt, text, &WebPreview::staticMetaObject, 420},
        {"A.PDF", detailsWithType("application/octet-stream"), QUrl::fromLocalFile(m_files.pdf("a.pdf", 1)),
         &PdfPreview::staticMetaObject, 460},
        {"log.bin", detailsWithType("text/plain; charset=utf-8"), text, &TextPreview::staticMetaObject, 380},
        {"x.bin", std::nullopt, text, &FileCardPreview::staticMetaObject, 440},
        {"x.bin", detailsWithType("video/mp4; codecs=\"avc1\""), QUrl::fromLocalFile(test::mediaClipPath()),
         &MediaPreview::staticMetaObject, 260},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Each case is a new object, so a new URL for the host.
        QUrl url = c.url;
        url.setQuery(QString::fromStdString(c.key));
        QWidget* view = rebuild(object(c.key), InlinePreviewState::ready(c.key, url), c.details);
        EXPECT_EQ(view->metaObject(), c.view);
        EXPECT_EQ(view->minimumHeight(), c.height);
        EXPECT_EQ(view->maximumHeight(), c.height);
        EXPECT_EQ(m_host.cachedPreview(), view);
        EXPECT_EQ(m_host.cachedPreviewURL(), url);
    }
}

TEST_F(PreviewHostTest, TheSameUrlKeepsItsViewAndANewOneStopsTheOld)
{
    // A player at once, as for every sound or video after the first of a session.
    ASSERT_TRUE(test::startMediaFramework());
    const ObjectItem video = object("clips/ball.webm");
    const QUrl first = QUrl::fromLocalFile(test::mediaClipPath());
    auto* player = qobject_cast<MediaPreview*>(rebuild(video, InlinePreviewState::ready(video.key, first)));
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->player()->mediaStatus() == QMediaPlayer::LoadedMedia; }, 10000));
    // Nothing plays before the user asks: the player waits at the first frame, paused.
    EXPECT_TRUE(QTest::qWaitFor([&] { return player->player()->playbackState() == QMediaPlayer::PausedState; }, 10000));
    player->player()->play();

    // Rebuilds for new details or a new state of the same ready file keep the view, and it plays on.
    for (int rebuilds = 0; rebuilds < 3; ++rebuilds) {
        EXPECT_EQ(rebuild(video, InlinePreviewState::ready(video.key, first), detailsWithType("video/webm")), player);
    }
    EXPECT_EQ(player->player()->playbackState(), QMediaPlayer::PlayingState);

    // Another URL: the player stops at once and takes the new file a moment later (one
    // player serves every sound and video), which waits at its start and does not play.
    const QUrl second = QUrl::fromLocalFile(m_files.wav(QStringLiteral("tone.wav"), 1000));
    const ObjectItem sound = object("tone.wav");
    auto* next = qobject_cast<MediaPreview*>(m_host.preview(sound, InlinePreviewState::ready(sound.key, second), {}));
    ASSERT_EQ(next, player);
    EXPECT_NE(next->player()->playbackState(), QMediaPlayer::PlayingState);
    place(next);
    ASSERT_TRUE(QTest::qWaitFor([&] { return next->player()->source() == second; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return next->player()->mediaStatus() == QMediaPlayer::LoadedMedia; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return next->player()->playbackState() == QMediaPlayer::PausedState; }, 10000));
    EXPECT_EQ(next->player()->position(), 0);
    EXPECT_TRUE(next->errorText().isEmpty());

    // The folder and empty layouts drop it too: stopped, its file let go of.
    m_host.dropCachedPreview();
    EXPECT_EQ(m_host.cachedPreview(), nullptr);
    EXPECT_EQ(next->player()->playbackState(), QMediaPlayer::StoppedState);
    EXPECT_TRUE(QTest::qWaitFor([next] { return next->player()->source().isEmpty(); }, 5000));
}

// Each kind of preview has one view, made the first time and then given each next file
// of its kind: a selection makes no view. What it shows is the new file's alone, from
// its start, as a new view would show it. A PDF's view shows one document only: each
// is made anew and the one before goes.
TEST_F(PreviewHostTest, EachKindHasOneViewThatShowsEveryFileOfItsKind)
{
    const QUrl firstText = QUrl::fromLocalFile(m_files.write(QStringLiteral("first.txt"), "first text\n"));
    const QUrl secondText = QUrl::fromLocalFile(m_files.write(QStringLiteral("second.txt"), "second text\n"));
    const QUrl wide = QUrl::fromLocalFile(m_files.png(QStringLiteral("wide.png"), QSize(64, 16)));
    const QUrl tall = QUrl::fromLocalFile(m_files.png(QStringLiteral("tall.png"), QSize(16, 64)));
    const QUrl firstPage = QUrl::fromLocalFile(m_files.write(QStringLiteral("a.md"), "# First\n"));
    const QUrl secondPage = QUrl::fromLocalFile(m_files.write(QStringLiteral("b.md"), "# Second\n"));
    const QUrl firstPdf = QUrl::fromLocalFile(m_files.pdf("a.pdf", 1));
    const QUrl secondPdf = QUrl::fromLocalFile(m_files.pdf("b.pdf", 2));
    const auto show = [&](const std::string& key, const QUrl& url) {
        QWidget* view = rebuild(object(key), InlinePreviewState::ready(key, url));
        EXPECT_TRUE(QTest::qWaitFor(
            [view] {
                if (auto* text = qobject_cast<TextPreview*>(view)) return text->isLoaded();
                if (auto* image = qobject_cast<ImagePreview*>(view)) return image->isLoaded();
                if (auto* page = qobject_cast<WebPreview*>(view)) return page->isLoaded();
                if (auto* pdf = qobject_cast<PdfPreview*>(view)) return pdf->isLoaded();
                return true;
            },
            5000));
        return view;
    };

    auto* text = qobject_cast<TextPreview*>(show("first.txt", firstText));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->shownText(), QStringLiteral("first text\n"));
    text->view()->verticalScrollBar()->setValue(text->view()->verticalScrollBar()->maximum());
    auto* image = qobject_cast<ImagePreview*>(show("wide.png", wide));
    ASSERT_NE(image, nullptr);
    image->setZoom(4);
    auto* page = qobject_cast<WebPreview*>(show("a.md", firstPage));
    ASSERT_NE(page, nullptr);
    QPointer<PdfPreview> pdf = qobject_cast<PdfPreview*>(show("a.pdf", firstPdf));
    ASSERT_FALSE(pdf.isNull());

    // The PDF's view goes, but not in the step that showed the next file: its going
    // waits for the thread that drew its pages.
    rebuild(object("second.txt"), InlinePreviewState::ready("second.txt", secondText));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(pdf.isNull());
    EXPECT_EQ(show("second.txt", secondText), text);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pdf.isNull(); }, 2000));
    EXPECT_EQ(text->shownText(), QStringLiteral("second text\n"));
    EXPECT_EQ(text->view()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(show("tall.png", tall), image);
    EXPECT_EQ(image->shownImage().size(), QSize(16, 64));
    EXPECT_EQ(image->zoom(), ImagePreview::minimumZoom);
    EXPECT_EQ(show("b.md", secondPage), page);
    EXPECT_TRUE(page->browser()->toPlainText().contains(QStringLiteral("Second")));
    EXPECT_FALSE(page->browser()->toPlainText().contains(QStringLiteral("First")));
    auto* nextPdf = qobject_cast<PdfPreview*>(show("b.pdf", secondPdf));
    ASSERT_NE(nextPdf, nullptr);
    EXPECT_NE(nextPdf, pdf);
    EXPECT_EQ(nextPdf->document()->pageCount(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pdf.isNull(); }, 2000));
    // A file of another kind with no view of its own yet is a view of its own.
    EXPECT_NE(qobject_cast<FileCardPreview*>(show("x.bin", firstText)), nullptr);
}

// The first sound or video of a session waits, loading, while the media framework
// starts off the interface thread; the host then makes the player, and says in a later
// step that the view can be shown, which finds it made.
TEST_F(PreviewHostTest, TheFirstSoundOrVideoWaitsForTheMediaFrameworkOffTheInterfaceThread)
{
    const ObjectItem clip = object("clip.webm");
    const InlinePreviewState ready = InlinePreviewState::ready(clip.key, QUrl::fromLocalFile(test::mediaClipPath()));
    bool canBeMade = false;
    bool playerMadeBefore = false;
    const auto players = [] {
        const QWidgetList widgets = QApplication::allWidgets();
        return std::count_if(widgets.begin(), widgets.end(),
                             [](const QWidget* widget) { return qobject_cast<const MediaPreview*>(widget) != nullptr; });
    };
    QObject::connect(&m_host, &PreviewHost::viewCanBeMade, [&] {
        canBeMade = true;
        playerMadeBefore = players() == 1;
    });
    QWidget* view = rebuild(clip, ready);
    // Started already when other tests ran before in this process.
    if (!MediaFramework::isReady()) {
        auto* placeholder = qobject_cast<PreviewPlaceholder*>(view);
        ASSERT_NE(placeholder, nullptr);
        EXPECT_EQ(placeholder->text(), L10n::t(QStringLiteral("preview_loading")));
        EXPECT_EQ(m_host.cachedPreview(), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&canBeMade] { return canBeMade; }, 30000));
        EXPECT_TRUE(MediaFramework::isReady());
        EXPECT_TRUE(playerMadeBefore);
        view = rebuild(clip, ready);
        EXPECT_EQ(players(), 1);
    }
    auto* player = qobject_cast<MediaPreview*>(view);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(m_host.cachedPreview(), player);
    EXPECT_TRUE(QTest::qWaitFor([player] { return player->player()->mediaStatus() == QMediaPlayer::LoadedMedia; },
                                10000));
}

TEST_F(PreviewHostTest, AParkedViewOutlivesItsCard)
{
    const ObjectItem item = object("a.txt");
    const QUrl url = QUrl::fromLocalFile(m_files.write(QStringLiteral("a.txt"), "text"));
    QPointer<QWidget> view = rebuild(item, InlinePreviewState::ready(item.key, url));
    m_host.parkCachedPreview();
    m_card.reset();
    ASSERT_FALSE(view.isNull());
    EXPECT_EQ(rebuild(item, InlinePreviewState::ready(item.key, url)), view);
    EXPECT_EQ(view->parentWidget(), m_card.get());
}

}  // namespace
}  // namespace tarn
