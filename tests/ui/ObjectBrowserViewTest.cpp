#include "ui/UiTestSupport.h"
#include "ui/browser/BreadcrumbBar.h"
#include "ui/browser/BrowserItemDelegate.h"
#include "ui/browser/BrowserRowBuilder.h"
#include "ui/browser/BrowserHeader.h"
#include "ui/browser/BrowserStatusBar.h"
#include "ui/browser/BrowserTableModel.h"
#include "ui/browser/RelativeDate.h"
#include "ui/browser/GlassSearchField.h"
#include "ui/browser/ObjectBrowserView.h"
#include "ui/browser/ObjectTableView.h"
#include "ui/browser/PlaceholderCell.h"
#include "ui/browser/StatusDotView.h"
#include "ui/browser/ThrottledCall.h"
#include "ui/window/TripleSplitView.h"
#include "ui/theme/FadingScrollBar.h"
#include "ui/theme/LineEditCaret.h"
#include "ui/theme/ScrollBarFade.h"
#include "ui/theme/TarnStyle.h"
#include "ui/theme/TarnTheme.h"
#include "ui/views/BrandProgressBar.h"
#include "ui/views/PlainText.h"
#include "ui/views/WrappingLabel.h"

#include "app/AppStateTestAccess.h"
#include "app/TestRecords.h"
#include "app/state/AppState.h"
#include "app/text/L10n.h"
#include "app/transfers/TransferCenter.h"
#include "core/config/ConfigStore.h"
#include "core/config/KeychainSecretStore.h"
#include "core/storage/S3Client.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QRegion>
#include <QRegularExpression>
#include <QStyleOptionFrame>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace tarn {
namespace {

using namespace std::chrono_literals;
using test::contrast;

std::vector<ObjectItem> objectsNamed(const std::string& folder, int count, const char* stem = "file")
{
    std::vector<ObjectItem> objects;
    for (int i = 0; i < count; ++i) {
        objects.push_back({folder + stem + std::to_string(i) + ".txt", 1000 + i, std::chrono::system_clock::now()});
    }
    return objects;
}

// A page of a listing with more to come after it, as a server sends it.
S3Listing furtherPage(int count, const char* stem, std::string token)
{
    S3Listing page;
    page.objects = objectsNamed("", count, stem);
    page.isTruncated = true;
    page.nextContinuationToken = std::move(token);
    return page;
}

void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

// Counts the widgets shown or hidden anywhere in the program while it lives.
class WidgetShowings : public QObject {
public:
    WidgetShowings() { QCoreApplication::instance()->installEventFilter(this); }
    int count = 0;
    QString last;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && watched->isWidgetType()) {
            ++count;
            last = QString::fromLatin1(watched->metaObject()->className()) + QLatin1Char(' ') + watched->objectName();
        }
        return false;
    }
};

// A browser over a state with one account ("Work": buckets media and logs) whose
// listings the test puts in place itself; nothing reaches a server. English.
class ObjectBrowserViewTest : public ::testing::Test {
protected:
    ObjectBrowserViewTest()
        : m_store(std::filesystem::path(m_folder.filePath(QStringLiteral("config.json")).toStdString()))
        , m_state(m_store, m_secrets, m_client)
        , m_account(test::workAccount())
    {
        L10n::setLanguageCode(QStringLiteral("en"));
        AppConfig config;
        config.profiles.push_back(m_account.profile);
        m_state.setConfig(config);
        AppStateTestAccess::holdFurtherPages(m_state);
    }

    ~ObjectBrowserViewTest() override
    {
        m_browser.reset();
        L10n::setLanguageCode(QStringLiteral("zh"));
    }

    ObjectBrowserView& browser()
    {
        if (!m_browser) {
            m_browser = std::make_unique<ObjectBrowserView>(m_state);
            m_browser->resize(900, 560);
            m_browser->show();
            QApplication::setActiveWindow(m_browser.get());
            settle();
        }
        return *m_browser;
    }

    void show(std::string prefix, std::vector<ObjectItem> objects, std::vector<ObjectPrefix> prefixes = {})
    {
        AppStateTestAccess::showListing(m_state, m_account.media, m_account.media, std::move(prefix),
                                        std::move(objects), std::move(prefixes));
        settle();
    }

    TransferTask& addUpload(const std::string& directory, const std::string& title, TransferState state)
    {
        TransferTask task = test::transferTask({UploadSpec{"/tmp/" + title, directory, UploadConflictMode::ask}},
                                               state, m_account.media, title);
        task.bytesTotal = 100;
        m_state.transfers().append(std::move(task));
        return const_cast<TransferTask&>(m_state.transfers().tasks().back());
    }

    // Rebuilds the rows and the status now instead of at the end of their throttles.
    void refresh()
    {
        browser().reloadRows();
        browser().refreshStatus();
    }

    std::vector<std::string> rowKeys()
    {
        std::vector<std::string> keys;
        for (int row = 0; row < browser().model()->rowCount(); ++row) {
            keys.push_back(browser().rowKey(row));
        }
        return keys;
    }

    std::string rowKey(int row) { return browser().rowKey(row); }

    // Shows the tooltip of a row's size cell as a pause of the pointer there does, and
    // returns its window (null when none shows).
    QWidget* showToolTip(int row)
    {
        QWidget* viewport = browser().table()->viewport();
        const QPoint at = browser().table()->visualRect(browser().model()->index(row, 1)).center();
        QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &help);
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->inherits("QTipLabel") && window->isVisible()) {
                return window;
            }
        }
        return nullptr;
    }

    QPoint rowCentre(int row)
    {
        return browser().table()->visualRect(browser().model()->index(row, 0)).center();
    }

    QTemporaryDir m_folder;
    ConfigStore m_store;
    KeychainSecretStore m_secrets{"app.TarnManager.test." + Uuid::random().toString()};
    S3Client m_client;
    AppState m_state;
    test::WorkAccount m_account;
    std::unique_ptr<ObjectBrowserView> m_browser;
};

TEST_F(ObjectBrowserViewTest, PlaceholderSaysWhyTheTableIsEmpty)
{
    QLabel* placeholder = browser().placeholderLabel();
    EXPECT_TRUE(placeholder->isVisible());
    EXPECT_EQ(placeholder->text(), L10n::t(QStringLiteral("empty_message")));

    AppStateTestAccess::setLoading(m_state, true);
    show("", {});
    // The loading text is the status bar's: the placeholder has no key of its own.
    EXPECT_EQ(placeholder->text(), QStringLiteral("Loading objects..."));

    AppStateTestAccess::setLoading(m_state, false);
    settle();
    EXPECT_EQ(placeholder->text(), QStringLiteral("No objects"));
    EXPECT_TRUE(placeholder->isVisible());

    // Below the root the parent row is always there.
    show("docs/", {});
    EXPECT_EQ(rowKeys(), std::vector<std::string>{".."});
    EXPECT_FALSE(placeholder->isVisible());

    show("", objectsNamed("", 2));
    EXPECT_FALSE(placeholder->isVisible());
    EXPECT_EQ(rowKeys(), (std::vector<std::string>{"file0.txt", "file1.txt"}));
}

// The search lists names that begin with its text: one that finds nothing says so,
// and what it looked for, never that the folder is empty; the field says what it
// looks for once it opens for typing.
TEST_F(ObjectBrowserViewTest, ASearchThatFindsNothingSaysSo)
{
    GlassSearchField* field = browser().header()->searchField();
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Search"));
    field->setFocus(Qt::ShortcutFocusReason);
    settle();
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Names starting with…"));
    EXPECT_FALSE(field->toolTip().isEmpty());

    for (const char* language : {"en", "zh"}) {
        L10n::setLanguageCode(QString::fromLatin1(language));
        for (const char* folder : {"", "docs/"}) {
            SCOPED_TRACE(std::string(language) + " " + folder);
            AppStateTestAccess::setSuppressSearchReload(m_state, true);
            m_state.setSearchText(" IMG_04 ");
            AppStateTestAccess::setSuppressSearchReload(m_state, false);
            show(folder, {});
            refresh();
            QLabel* placeholder = browser().placeholderLabel();
            EXPECT_TRUE(placeholder->isVisible());
            EXPECT_EQ(placeholder->text(), L10n::t(QStringLiteral("search_no_match"), QStringLiteral("IMG_04")));
            EXPECT_NE(placeholder->text(), L10n::t(QStringLiteral("no_objects")));
            test::saveGrab(&browser(), QString::fromLatin1(language) + (*folder == 0 ? "-root" : "-folder"));
        }
    }
    EXPECT_EQ(browser().placeholderLabel()->text(),
              QStringLiteral("此文件夹中没有名称以「IMG_04」开头的项目。"));
    L10n::setLanguageCode(QStringLiteral("en"));
    EXPECT_EQ(L10n::t(QStringLiteral("search_no_match"), QStringLiteral("IMG_04")),
              QStringLiteral("Nothing in this folder has a name starting with \"IMG_04\"."));

    // Without a search an empty folder is what it was.
    AppStateTestAccess::setSuppressSearchReload(m_state, true);
    m_state.setSearchText("");
    AppStateTestAccess::setSuppressSearchReload(m_state, false);
    show("", {});
    refresh();
    EXPECT_EQ(browser().placeholderLabel()->text(), QStringLiteral("No objects"));
}

// A listing that could not be made is no empty folder: the reason stands where the
// rows would be, the header shows no figures, and the status is not the green of a
// good listing.
TEST_F(ObjectBrowserViewTest, AFolderThatCouldNotBeListedSaysWhyWhereItsRowsWouldBe)
{
    QLabel* placeholder = browser().placeholderLabel();
    StatusDotView* dot = browser().statusDot();
    show("", {});
    const QString reason = L10n::t(QStringLiteral("listing_missing_secret"));
    AppStateTestAccess::setListingFailure(m_state, reason);
    settle();
    EXPECT_TRUE(placeholder->isVisible());
    EXPECT_EQ(placeholder->text(), reason);
    EXPECT_TRUE(browser().header()->usageLabel()->text().isEmpty());
    EXPECT_EQ(dot->status(), StatusDotView::Status::error);
    EXPECT_EQ(dot->toolTip(), PlainText::toolTip(reason));
    EXPECT_GT(browser().statusBar()->note()->width(), 0);
    EXPECT_EQ(browser().statusBar()->note()->text(), L10n::t(QStringLiteral("listing_failed_note")));
    test::saveGrab(&browser());

    AppStateTestAccess::setListingFailure(m_state, {});
    show("", objectsNamed("", 2));
    settle();
    EXPECT_FALSE(placeholder->isVisible());
    EXPECT_EQ(dot->status(), StatusDotView::Status::ready);
    EXPECT_TRUE(browser().statusBar()->note()->text().isEmpty());
    EXPECT_EQ(browser().statusBar()->note()->width(), 0);
    // Not counted: no figures, rather than an empty bucket's.
    EXPECT_TRUE(browser().header()->usageLabel()->text().isEmpty());

    // A folder listed in part keeps its rows and says it is incomplete.
    const QString incomplete = L10n::t(QStringLiteral("listing_incomplete"), L10n::t(QStringLiteral("paging_no_token")), 2);
    AppStateTestAccess::setListingFailure(m_state, incomplete);
    settle();
    EXPECT_FALSE(placeholder->isVisible());
    EXPECT_EQ(rowKeys(), (std::vector<std::string>{"file0.txt", "file1.txt"}));
    EXPECT_EQ(dot->status(), StatusDotView::Status::error);
    EXPECT_EQ(dot->toolTip(), PlainText::toolTip(incomplete));
    EXPECT_EQ(browser().statusBar()->note()->text(), L10n::t(QStringLiteral("listing_incomplete_note")));
    test::saveGrab(&browser(), QStringLiteral("incomplete"));
    AppStateTestAccess::setListingFailure(m_state, {});
}

// The missing secret of an account on a server "Add Account" does not offer is told
// with the command that stores it: a long line that wraps within the table in either
// language, every word of it whole, and can be selected to be copied.
TEST_F(ObjectBrowserViewTest, TheCommandThatStoresAMissingSecretStandsWholeWhereTheRowsWouldBe)
{
    StorageProfile minio;
    minio.id = Uuid::random();
    minio.name = "Company MinIO (backups, Frankfurt office)";
    minio.endpoint = *Url::parse("https://minio.storage.example.com:9000");
    minio.region = "us-east-1";
    minio.accessKeyID = "AKIAIOSFODNN7EXAMPLE";
    minio.bucketNames = {"nightly-backups"};
    AppConfig config = m_state.config();
    config.profiles.push_back(minio);
    m_state.setConfig(config);
    const BucketConfig bucket = m_state.buckets(minio).front();

    QLabel* placeholder = browser().placeholderLabel();
    show("", {});
    for (const char* language : {"zh", "en"}) {
        SCOPED_TRACE(language);
        L10n::setLanguageCode(QString::fromLatin1(language));
        for (const int width : {900, 640}) {
            SCOPED_TRACE(width);
            browser().resize(width, 560);
            const QString reason = AppStateTestAccess::missingSecretText(m_state, bucket);
            ASSERT_TRUE(reason.contains(QStringLiteral("secret-tool store")));
            AppStateTestAccess::setListingFailure(m_state, reason);
            settle();
            ASSERT_TRUE(placeholder->isVisible());
            EXPECT_EQ(placeholder->text(), reason);
            EXPECT_EQ(placeholder->textFormat(), Qt::PlainText);
            // Inside the table, as tall as its wrapped lines, no word wider than it.
            const QRect area = placeholder->geometry();
            EXPECT_TRUE(browser().table()->rect().contains(area)) << area.x() << "," << area.y();
            EXPECT_GE(area.height(), placeholder->heightForWidth(area.width()));
            const QFontMetrics metrics(placeholder->font());
            for (const QString& word : reason.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
                EXPECT_LE(metrics.horizontalAdvance(word), placeholder->contentsRect().width()) << word.toStdString();
            }
            EXPECT_EQ(browser().statusDot()->toolTip(), PlainText::toolTip(reason));
            EXPECT_TRUE(placeholder->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
            EXPECT_FALSE(placeholder->testAttribute(Qt::WA_TransparentForMouseEvents));
            test::saveGrab(&browser(), QStringLiteral("%1-%2").arg(QString::fromLatin1(language)).arg(width));
            // Dragged over from corner to corner, the whole text is selected, the
            // command with it.
            QTest::mousePress(placeholder, Qt::LeftButton, {}, QPoint(1, 1));
            QTest::mouseMove(placeholder, QPoint(area.width() - 2, area.height() - 2));
            QTest::mouseRelease(placeholder, Qt::LeftButton, {}, QPoint(area.width() - 2, area.height() - 2));
            EXPECT_TRUE(placeholder->selectedText().endsWith(reason.section(QStringLiteral("\n\n"), 1)))
                << placeholder->selectedText().toStdString();
            AppStateTestAccess::setListingFailure(m_state, {});
            settle();
        }
    }
    // Any other text there lets clicks through to the table.
    EXPECT_EQ(placeholder->text(), QStringLiteral("No objects"));
    EXPECT_FALSE(placeholder->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    EXPECT_TRUE(placeholder->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(ObjectBrowserViewTest, HeaderShowsTheBucketAndItsUsage)
{
    BrowserHeader* header = browser().header();
    EXPECT_EQ(header->titleLabel()->text(), QStringLiteral("TarnManager"));
    EXPECT_TRUE(header->usageLabel()->text().isEmpty());
    EXPECT_EQ(header->searchField()->placeholderText(), QStringLiteral("Search"));

    show("", objectsNamed("", 3));
    EXPECT_EQ(header->titleLabel()->text(), QStringLiteral("media"));
    EXPECT_TRUE(header->usageLabel()->text().isEmpty()) << "not counted yet";

    AppStateTestAccess::setBucketUsage(m_state, BucketUsage{1234, 5 * 1024 * 1024});
    settle();
    EXPECT_EQ(header->usageLabel()->text(), QStringLiteral("Usage: 5 MB · 1,234 objects"));
    test::saveGrab(header);

    // One object is one, and large counts are grouped, in both languages.
    const struct {
        const char* language;
        std::int64_t count;
        QString text;
    } counts[] = {
        {"en", 1, QStringLiteral("Usage: 1 KB · 1 object")},
        {"en", 0, QStringLiteral("Usage: 1 KB · 0 objects")},
        {"en", 100005, QStringLiteral("Usage: 1 KB · 100,005 objects")},
        {"zh", 1, QStringLiteral("用量: 1 KB · 1 个对象")},
        {"zh", 100005, QStringLiteral("用量: 1 KB · 100,005 个对象")},
    };
    for (const auto& c : counts) {
        L10n::setLanguageCode(QString::fromLatin1(c.language));
        AppStateTestAccess::setBucketUsage(m_state, BucketUsage{c.count, 1024});
        settle();
        EXPECT_EQ(header->usageLabel()->text(), c.text);
        if (c.count == 100005) test::saveGrab(header, QStringLiteral("-") + QString::fromLatin1(c.language));
    }
}

// A bucket still being counted is no empty bucket: the line says it is counting until
// the count ends, and that it could not count when the count failed, in either
// language; a bucket never counted shows no figures at all.
TEST_F(ObjectBrowserViewTest, TheUsageLineSaysWhileTheBucketIsCountedAndWhenItCannotBe)
{
    BrowserHeader* header = browser().header();
    show("", objectsNamed("", 1));
    const struct {
        const char* language;
        AppState::UsageCount count;
        std::optional<BucketUsage> usage;
        QString text;
    } cases[] = {
        {"en", AppState::UsageCount::counting, std::nullopt, QStringLiteral("Usage: counting...")},
        {"zh", AppState::UsageCount::counting, std::nullopt, QStringLiteral("用量: 正在统计...")},
        {"en", AppState::UsageCount::failed, std::nullopt, QStringLiteral("Usage: could not be counted")},
        {"zh", AppState::UsageCount::failed, std::nullopt, QStringLiteral("用量: 无法统计")},
        {"en", AppState::UsageCount::none, std::nullopt, QString()},
        // A recount keeps the figures it will replace.
        {"en", AppState::UsageCount::counting, BucketUsage{2, 2048}, QStringLiteral("Usage: 2 KB · 2 objects")},
        {"en", AppState::UsageCount::none, BucketUsage{3, 3072}, QStringLiteral("Usage: 3 KB · 3 objects")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        L10n::setLanguageCode(QString::fromLatin1(c.language));
        AppStateTestAccess::setBucketUsage(m_state, c.usage);
        AppStateTestAccess::setUsageCount(m_state, c.count);
        settle();
        EXPECT_EQ(header->usageLabel()->text(), c.text);
        if (!c.usage && c.count != AppState::UsageCount::none) {
            test::saveGrab(header, QStringLiteral("-%1-%2")
                                       .arg(QString::fromLatin1(c.language))
                                       .arg(c.count == AppState::UsageCount::counting ? QStringLiteral("counting")
                                                                                      : QStringLiteral("failed")));
        }
    }
}

TEST_F(ObjectBrowserViewTest, BreadcrumbOfDepthThreeAndAClickOnItsRoot)
{
    show("photos/2024/", objectsNamed("photos/2024/", 2));
    BreadcrumbBar* crumbs = browser().statusBar()->breadcrumb();
    const QList<QToolButton*> buttons = crumbs->crumbs();
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(crumbs->chevronCount(), 2);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral(" media"));
    EXPECT_EQ(buttons[1]->text(), QStringLiteral(" photos"));
    EXPECT_EQ(buttons[2]->text(), QStringLiteral(" 2024"));
    test::saveGrab(browser().statusBar());

    QTest::mouseClick(buttons[0], Qt::LeftButton);
    // The root is entered as a new step of the history.
    EXPECT_EQ(AppStateTestAccess::backStack(m_state), std::vector<std::string>{"photos/2024/"});
}

// A path deeper than the bar is wide keeps the bucket and the folder the user is in
// whole, and folds the steps between them into "…", which lists them.
TEST_F(ObjectBrowserViewTest, ADeepBreadcrumbFoldsItsMiddleAndKeepsTheCurrentFolderWhole)
{
    const std::string deep = "projects/2024/clients/northwind/deliverables/final-review-round-three/";
    show(deep, objectsNamed(deep, 1));
    browser().resize(520, 560);
    settle();
    BreadcrumbBar* bar = browser().statusBar()->breadcrumb();
    const QList<QToolButton*> steps = bar->crumbs();
    ASSERT_EQ(steps.size(), 7);
    const QList<int> folded = bar->foldedSteps();
    ASSERT_FALSE(folded.isEmpty());
    // From the root down, never the root or the current folder.
    for (int i = 0; i < folded.size(); ++i) {
        EXPECT_EQ(folded[i], i + 1);
    }
    ASSERT_NE(bar->ellipsis(), nullptr);
    EXPECT_TRUE(bar->ellipsis()->isVisible());
    EXPECT_EQ(bar->ellipsis()->text(), QStringLiteral("\u2026"));
    QToolButton* current = steps.constLast();
    EXPECT_TRUE(current->isVisible());
    EXPECT_EQ(current->text(), QStringLiteral(" final-review-round-three"));
    EXPECT_TRUE(steps.constFirst()->isVisible());
    // All of it inside the bar: nothing is clipped mid-word.
    const QRect shown = current->geometry().translated(current->parentWidget()->mapTo(bar, QPoint(0, 0)));
    EXPECT_LE(shown.right(), bar->width() - 1);
    test::saveGrab(browser().statusBar(), QStringLiteral("narrow"));

    // Wide enough again, every step is back.
    browser().resize(1400, 560);
    settle();
    EXPECT_TRUE(bar->foldedSteps().isEmpty());
    EXPECT_FALSE(bar->ellipsis()->isVisible());

    // A click on a folded step in the menu enters it.
    browser().resize(520, 560);
    settle();
    QSignalSpy clicked(bar, &BreadcrumbBar::crumbClicked);
    bar->ellipsis()->click();
    settle();
    auto* menu = bar->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), bar->foldedSteps().size());
    EXPECT_EQ(menu->actions().constFirst()->text(), QStringLiteral("projects"));
    menu->actions().constFirst()->trigger();
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked.constFirst().constFirst().toInt(), 1);
    menu->close();
}

// The header's search field on the window: an edge of at least 3:1 and a placeholder
// of at least 4.5:1, read from the pixels drawn.
TEST_F(ObjectBrowserViewTest, TheSearchFieldsEdgeAndPlaceholderReadFromAGrab)
{
    for (const char* language : {"en", "zh"}) {
        SCOPED_TRACE(language);
        L10n::setLanguageCode(QString::fromLatin1(language));
        m_browser.reset();
        show("", objectsNamed("", 1));
        BrowserHeader* header = browser().header();
        GlassSearchField* field = header->searchField();
        ASSERT_TRUE(field->text().isEmpty());
        const QImage grab = header->grab().toImage();
        const QRect area(field->mapTo(header, QPoint(0, 0)), field->size());
        const int y = area.center().y();
        const QColor outside = grab.pixelColor(area.left() - 3, y);
        const QColor fill = grab.pixelColor(area.left() + 4, area.top() + 3);
        double edge = 0;
        for (const int x : {area.left(), area.left() + 1}) {
            const QColor pixel = grab.pixelColor(x, y);
            edge = std::max(edge, std::min(contrast(pixel, outside), contrast(pixel, fill)));
        }
        EXPECT_GE(edge, 3.0);
        // The placeholder's strongest pixels are its stems, drawn at full coverage.
        double placeholder = 0;
        for (int x = area.left() + 26; x < area.right() - 4; ++x) {
            for (int row = area.top() + 4; row < area.bottom() - 4; ++row) {
                placeholder = std::max(placeholder, contrast(grab.pixelColor(x, row), fill));
            }
        }
        EXPECT_GE(placeholder, 4.5);
        std::printf("[ figures ] %s search field: edge %.2f:1 against the header and %.2f:1 against its fill, "
                    "placeholder %.2f:1\n",
                    language, contrast(grab.pixelColor(area.left(), y), outside),
                    contrast(grab.pixelColor(area.left(), y), fill), placeholder);
        test::saveGrab(header, QString::fromLatin1(language));
    }
}

TEST_F(ObjectBrowserViewTest, StatusDotColoursAndItsClickAcknowledgingFailures)
{
    StatusDotView* dot = browser().statusDot();
    EXPECT_EQ(dot->objectName(), QStringLiteral("statusDot"));
    EXPECT_EQ(dot->status(), StatusDotView::Status::ready);
    EXPECT_EQ(dot->color(), TarnTheme::brand());
    EXPECT_EQ(dot->toolTip(), m_state.statusText());
    const QImage ready = dot->grab().toImage();
    EXPECT_PRED3(test::sameColor, ready.pixelColor(7, 7), TarnTheme::brand(), 2);

    AppStateTestAccess::setLoading(m_state, true);
    settle();
    EXPECT_EQ(dot->status(), StatusDotView::Status::busy);
    EXPECT_EQ(dot->color(), TarnTheme::color(ThemeColor::systemYellow));
    AppStateTestAccess::setLoading(m_state, false);

    TransferTask& running = addUpload("", "big.iso", TransferState::running);
    running.bytesDone = 40;
    TransferTask& failed = addUpload("", "broken.bin", TransferState::failed);
    static_cast<void>(failed);
    refresh();
    EXPECT_EQ(dot->status(), StatusDotView::Status::error);
    EXPECT_EQ(dot->toolTip(), QStringLiteral("Some tasks failed"));
    EXPECT_PRED3(test::sameColor, dot->grab().toImage().pixelColor(7, 7), TarnTheme::color(ThemeColor::systemRed), 2);
    EXPECT_FALSE(browser().statusBar()->progressBar()->isAbsent());
    EXPECT_EQ(browser().statusBar()->progressBar()->width(), BrowserStatusBar::progressWidth);

    QTest::mouseClick(dot, Qt::LeftButton);
    EXPECT_FALSE(m_state.transfers().hasUnacknowledgedFailure());
    EXPECT_EQ(dot->status(), StatusDotView::Status::busy) << "the other transfer still runs";
    test::saveGrab(browser().statusBar());
}

TEST_F(ObjectBrowserViewTest, ProgressBeyondItsEndsIsDrawnFullAndEmpty)
{
    browser();
    BrowserStatusBar* bar = browser().statusBar();
    TransferTask& task = addUpload("", "a.bin", TransferState::running);
    task.bytesDone = -20;  // a fraction of -0.2
    refresh();
    BrandProgressBar* progress = bar->progressBar();
    ASSERT_FALSE(progress->isAbsent());
    EXPECT_EQ(progress->width(), BrowserStatusBar::progressWidth);
    EXPECT_DOUBLE_EQ(progress->fraction(), -0.2);
    EXPECT_EQ(progress->barRect().width(), 0);

    // No task gives more than 1 (its fraction stops there); the bar itself is given 1.5
    // once the view's own refreshes are through.
    QTest::qWait(ObjectBrowserView::statusThrottleMilliseconds * 2);
    bar->showProgress(1.5);
    EXPECT_EQ(progress->barRect().width(), BrowserStatusBar::progressWidth);
    const QImage drawn = progress->grab().toImage();
    EXPECT_PRED3(test::sameColor, drawn.pixelColor(BrowserStatusBar::progressWidth - 4, 7), TarnTheme::brand(), 2);

    m_state.transfers().updateTask(task.id, [](TransferTask& t) { t.state = TransferState::succeeded; });
    refresh();
    EXPECT_TRUE(progress->isAbsent());
    EXPECT_EQ(progress->width(), 0);
}

TEST_F(ObjectBrowserViewTest, DeleteKeysAskOnlyWithASelection)
{
    show("", objectsNamed("", 2), {{"folder/"}});
    ObjectTableView* table = browser().table();
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Backspace, Qt::ControlModifier);
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_FALSE(m_state.showingDeleteConfirm());

    m_state.setSelectedObjectKeys({"folder/"});
    settle();
    QTest::keyClick(table, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_TRUE(m_state.showingDeleteConfirm());

    m_state.setShowingDeleteConfirm(false);
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_TRUE(m_state.showingDeleteConfirm());
}

TEST_F(ObjectBrowserViewTest, ARunningUploadRowIsNotSelectableUntilItSucceeds)
{
    show("", objectsNamed("", 2));
    TransferTask& task = addUpload("", "movie.mp4", TransferState::running);
    const Uuid id = task.id;
    refresh();
    ASSERT_EQ(rowKeys().front(), task.placeholderKey());

    QTest::mouseClick(browser().table()->viewport(), Qt::LeftButton, {}, rowCentre(0));
    EXPECT_TRUE(m_state.selectedObjectKeys().empty());

    m_state.transfers().updateTask(id, [](TransferTask& t) {
        t.state = TransferState::succeeded;
        t.completedAt = std::chrono::system_clock::now();
        t.succeededObjectKey = "movie.mp4";
    });
    refresh();
    QTest::mouseClick(browser().table()->viewport(), Qt::LeftButton, {}, rowCentre(0));
    EXPECT_EQ(m_state.selectedObjectKeys(), KeySet{"upload:" + id.toString()});
}

TEST_F(ObjectBrowserViewTest, ProgressNeverReloadsTheTableCompletionRedrawsTheRow)
{
    show("", objectsNamed("", 3));
    TransferTask& task = addUpload("", "movie.mp4", TransferState::running);
    const Uuid id = task.id;
    refresh();
    BrowserTableModel* model = browser().model();
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    for (int step = 1; step <= 5; ++step) {
        m_state.transfers().updateTask(id, [step](TransferTask& t) { t.bytesDone = step * 10; });
        refresh();
    }
    EXPECT_EQ(reset.count() + inserted.count(), 0);
    EXPECT_EQ(changed.count(), 5) << "the row redraws its progress, nothing else changes";
    EXPECT_EQ(model->data(model->index(0, BrowserTableModel::sizeColumn)).toString(), QStringLiteral("50 / 100 B"));

    changed.clear();
    m_state.transfers().updateTask(id, [](TransferTask& t) {
        t.state = TransferState::succeeded;
        t.completedAt = std::chrono::system_clock::now();
    });
    changed.clear();
    refresh();
    EXPECT_EQ(reset.count() + inserted.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 0);
    EXPECT_EQ(model->data(model->index(0, BrowserTableModel::sizeColumn)).toString(), QStringLiteral("100 B"));
}

TEST_F(ObjectBrowserViewTest, SelectionIsMirroredBothWaysWithoutAnEcho)
{
    show("docs/", objectsNamed("docs/", 5), {{"docs/sub/"}});
    QSignalSpy written(&m_state, &AppState::selectedObjectKeysChanged);

    m_state.setSelectedObjectKeys({"docs/file1.txt", "docs/file3.txt"});
    settle();
    const QModelIndexList rows = browser().table()->selectionModel()->selectedRows();
    std::vector<int> selected;
    for (const QModelIndex& index : rows) {
        selected.push_back(index.row());
    }
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (std::vector<int>{3, 5}));  // after ".." and the folder
    EXPECT_EQ(written.count(), 1) << "the view's own selection change is not written back";

    QTest::mouseClick(browser().table()->viewport(), Qt::LeftButton, {}, rowCentre(0));
    EXPECT_EQ(m_state.selectedObjectKeys(), KeySet{".."});
    QTest::mouseClick(browser().table()->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(1));
    EXPECT_EQ(m_state.selectedObjectKeys(), (KeySet{"..", "docs/sub/"}));
    EXPECT_EQ(written.count(), 3);
}

// New rows are announced by what changed between the old rows and the new: nothing,
// a redraw of placeholders whose tasks completed, one insertion, one removal, or a
// reset; built rows are inserted where they are asked for. Many rows replaced by few
// (whose blocks are let go of later) are announced the same way.
TEST_F(ObjectBrowserViewTest, TheModelAnnouncesEachKindOfChangeOfItsRows)
{
    const Uuid task = Uuid::random();
    const auto row = [&](std::size_t hash) {
        BrowserRow made;
        made.kind = BrowserRow::Kind::object;
        made.keyHash = hash;
        return made;
    };
    const auto upload = [&](bool completed) {
        BrowserRow made;
        made.kind = BrowserRow::Kind::uploading;
        made.taskCompleted = completed;
        made.keyHash = 99;
        made.setTaskID(task);
        return made;
    };
    enum class Change { none, redraw, insert, remove, reset };
    struct Case {
        std::vector<BrowserRow> after;
        Change change;
        int first = 0;
        int last = 0;
    };
    std::vector<BrowserRow> many;
    for (std::size_t hash = 10000; hash < 30000; ++hash) {
        many.push_back(row(hash));
    }
    const std::vector<Case> cases = {
        {{row(1), row(2), row(3)}, Change::insert, 0, 2},
        {{row(1), row(2), row(3)}, Change::none},
        {{row(1), row(2), row(4), row(5), row(3)}, Change::insert, 2, 3},
        {{row(1), row(3)}, Change::remove, 1, 3},
        {{row(3), row(1)}, Change::reset},
        {{upload(false), row(3), row(1)}, Change::insert, 0, 0},
        {{upload(true), row(3), row(1)}, Change::redraw, 0, 0},
        {{}, Change::remove, 0, 2},
        {many, Change::insert, 0, 19999},
        {{row(10000), row(29999)}, Change::remove, 1, 19998},
        {many, Change::insert, 1, 19998},
        {{row(7)}, Change::reset},
        {{row(7), row(8)}, Change::insert, 1, 1},
    };

    BrowserTableModel model(m_state);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto hashes = [&] {
        std::vector<std::size_t> found;
        for (const BrowserRow& shown : model.rows()) {
            found.push_back(shown.keyHash);
        }
        return found;
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& step = cases[i];
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy redrawn(&model, &QAbstractItemModel::dataChanged);
        EXPECT_EQ(model.setRows(step.after), step.change != Change::none) << "step " << i;
        EXPECT_EQ(inserted.count(), step.change == Change::insert ? 1 : 0) << "step " << i;
        EXPECT_EQ(removed.count(), step.change == Change::remove ? 1 : 0) << "step " << i;
        EXPECT_EQ(reset.count(), step.change == Change::reset ? 1 : 0) << "step " << i;
        EXPECT_EQ(redrawn.count(), step.change == Change::redraw ? 1 : 0) << "step " << i;
        QSignalSpy* ranged = step.change == Change::insert ? &inserted : step.change == Change::remove ? &removed : nullptr;
        if (ranged != nullptr && ranged->count() == 1) {
            EXPECT_EQ(ranged->at(0).at(1).toInt(), step.first) << "step " << i;
            EXPECT_EQ(ranged->at(0).at(2).toInt(), step.last) << "step " << i;
        }
        if (step.change == Change::redraw && redrawn.count() == 1) {
            EXPECT_EQ(redrawn.at(0).at(0).value<QModelIndex>().row(), step.first) << "step " << i;
            EXPECT_EQ(redrawn.at(0).at(1).value<QModelIndex>().row(), step.last) << "step " << i;
        }
        std::vector<std::size_t> expected;
        for (const BrowserRow& wanted : step.after) {
            expected.push_back(wanted.keyHash);
        }
        EXPECT_EQ(hashes(), expected) << "step " << i;
    }
    // The rows replaced above are let go of once the loop has rested.
    settle();

    // Built rows, many pages of them at the end and some among the first.
    model.setRows({row(1), row(2)});
    std::vector<std::size_t> expected{1, 2};
    for (std::size_t page = 0; page < 40; ++page) {
        std::vector<BrowserRow> built;
        for (std::size_t i = 0; i < 100; ++i) {
            built.push_back(row(1000 + page * 100 + i));
            expected.push_back(1000 + page * 100 + i);
        }
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        const int end = model.rowCount();
        model.insertBuiltRows(end, std::move(built));
        ASSERT_EQ(inserted.count(), 1);
        EXPECT_EQ(inserted.at(0).at(1).toInt(), end);
        EXPECT_EQ(inserted.at(0).at(2).toInt(), end + 99);
    }
    model.insertBuiltRows(1, {row(7), row(8)});
    expected.insert(expected.begin() + 1, {7, 8});
    EXPECT_EQ(hashes(), expected);
    ASSERT_EQ(model.rowCount(), 4004);
}

TEST_F(ObjectBrowserViewTest, FurtherPagesAreInsertedNotReset)
{
    show("big/", objectsNamed("big/", 1000, "a"));
    BrowserTableModel* model = browser().model();
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    m_state.setSelectedObjectKeys({"big/a10.txt"});
    settle();

    S3Listing page;
    page.objects = objectsNamed("big/", 1000, "b");
    AppStateTestAccess::appendPage(m_state, std::move(page));
    settle();
    EXPECT_EQ(model->rowCount(), 2001);
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 1001);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 2000);
    EXPECT_TRUE(browser().table()->selectionModel()->isRowSelected(11, {}));

    // A folder of the next page joins the folders, above the objects.
    S3Listing folders;
    folders.prefixes = {{"big/zz/"}};
    AppStateTestAccess::appendPage(m_state, std::move(folders));
    settle();
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(rowKeys()[1], "big/zz/");
}

// Page after page, the table selects exactly the rows of the state's selected keys:
// rows already there keep their selection when rows are added above or below them, a
// key the state selected before its page came is selected when it comes, and what the
// user or the state selects between two pages holds through the next.
TEST_F(ObjectBrowserViewTest, TheSelectionFollowsTheStateThroughPages)
{
    show("big/", objectsNamed("big/", 1000, "a"));
    BrowserTableModel* model = browser().model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QItemSelectionModel* selection = browser().table()->selectionModel();
    const auto selectedKeys = [&] {
        std::vector<std::string> keys;
        for (const QModelIndex& index : selection->selectedRows()) {
            keys.push_back(rowKey(index.row()));
        }
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    const auto append = [&](const char* stem, std::vector<ObjectPrefix> prefixes = {}) {
        S3Listing page;
        page.objects = objectsNamed("big/", 1000, stem);
        page.prefixes = std::move(prefixes);
        AppStateTestAccess::appendPage(m_state, std::move(page));
        settle();
    };

    m_state.setSelectedObjectKeys({"big/a10.txt", "big/b7.txt"});
    settle();
    EXPECT_EQ(selectedKeys(), (std::vector<std::string>{"big/a10.txt"}));
    QSignalSpy written(&m_state, &AppState::selectedObjectKeysChanged);

    append("b", {{"big/f1/"}});
    ASSERT_EQ(model->rowCount(), 2002);
    EXPECT_EQ(selectedKeys(), (std::vector<std::string>{"big/a10.txt", "big/b7.txt"}));
    const QModelIndex focus = selection->currentIndex();

    append("c", {{"big/f2/"}});
    EXPECT_EQ(selectedKeys(), (std::vector<std::string>{"big/a10.txt", "big/b7.txt"}));
    EXPECT_EQ(selection->currentIndex().row(), focus.row() + 1) << "the folder above moved it down one row";

    // The user's choice between two pages.
    QTest::mouseClick(browser().table()->viewport(), Qt::LeftButton, {}, rowCentre(5));
    const std::string clicked = rowKey(5);
    ASSERT_EQ(m_state.selectedObjectKeys(), KeySet{clicked});
    append("d");
    EXPECT_EQ(selectedKeys(), std::vector<std::string>{clicked});
    EXPECT_EQ(m_state.selectedObjectKeys(), KeySet{clicked});

    // The state's, with a key still to come and one already listed.
    m_state.setSelectedObjectKeys({"big/e3.txt", "big/d999.txt"});
    settle();
    EXPECT_EQ(selectedKeys(), std::vector<std::string>{"big/d999.txt"});
    append("e");
    EXPECT_EQ(selectedKeys(), (std::vector<std::string>{"big/d999.txt", "big/e3.txt"}));
    EXPECT_EQ(m_state.selectedObjectKeys(), (KeySet{"big/e3.txt", "big/d999.txt"}));
    EXPECT_EQ(written.count(), 2) << "only the click and the state wrote the keys";
}

TEST_F(ObjectBrowserViewTest, RowsAddedPageByPageAreTheRowsOfTheWholeListing)
{
    browser();
    TransferCenter& transfers = m_state.transfers();
    TransferTask replacing = test::transferTask({UploadSpec{"/tmp/b2.txt", "d/", UploadConflictMode::replace}},
                                                TransferState::running, m_account.media, "b2.txt");
    TransferTask renaming = test::transferTask({RenameSpec{"d/b5.txt", "d/z.txt", false}}, TransferState::running,
                                               m_account.media, "z.txt");
    transfers.append(replacing);
    transfers.append(renaming);
    show("d/", objectsNamed("d/", 3, "a"), {{"d/f1/"}});
    refresh();

    S3Listing page;
    page.objects = objectsNamed("d/", 8, "b");
    page.prefixes = {{"d/f2/"}};
    AppStateTestAccess::appendPage(m_state, std::move(page));
    settle();

    const std::vector<const TransferTask*> uploads = transfers.uploadTasks("d/", m_account.media);
    const std::vector<const TransferTask*> renames = transfers.renameTasks("d/", m_account.media);
    BrowserRowInputs whole = browser().model()->listing();
    whole.uploads = uploads;
    whole.renames = renames;
    std::vector<std::string> expected;
    for (const BrowserRow& row : BrowserRowBuilder::build(whole)) {
        expected.push_back(BrowserRowBuilder::key(row, whole));
    }
    EXPECT_EQ(rowKeys(), expected);
    EXPECT_EQ(expected.size(), 1 + 1 + 2 + 3 + 7u);  // "..", the upload, two folders, a*, b* less b2
    EXPECT_EQ(std::count(expected.begin(), expected.end(), renaming.placeholderKey()), 1);
}

TEST_F(ObjectBrowserViewTest, AgeingDatesRedrawOnlyTheShownCellsWhoseTextChanged)
{
    const TimePoint start = std::chrono::system_clock::now();
    TimePoint clock = start;
    browser().model()->setClock([&clock] { return clock; });
    // Every third object new ("just now"), the others two days old (a date that stays);
    // more than the table shows.
    std::vector<ObjectItem> objects = objectsNamed("d/", 300, "o");
    for (std::size_t i = 0; i < objects.size(); ++i) {
        objects[i].lastModified = i % 3 == 0 ? start - std::chrono::seconds(10) : start - std::chrono::hours(50);
    }
    show("d/", objects);
    BrowserTableModel* model = browser().model();
    const int firstShown = browser().table()->rowAt(0);
    const int lastShown = browser().table()->rowAt(browser().table()->viewport()->height() - 1);
    ASSERT_GE(firstShown, 0);
    ASSERT_GT(lastShown, firstShown);
    ASSERT_LT(lastShown, model->rowCount() - 1);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);

    // Half a minute on: every text stays, nothing is redrawn.
    clock = start + std::chrono::seconds(30);
    model->refreshDates();
    EXPECT_EQ(changed.count(), 0);

    // A minute on: the new objects' texts change, and those shown alone are redrawn,
    // each its own cell.
    clock = start + std::chrono::seconds(70);
    model->refreshDates();
    std::vector<int> redrawn;
    for (const QList<QVariant>& signal : changed) {
        const auto from = signal.at(0).value<QModelIndex>();
        const auto to = signal.at(1).value<QModelIndex>();
        EXPECT_EQ(from, to);
        EXPECT_EQ(from.column(), BrowserTableModel::modifiedColumn);
        redrawn.push_back(from.row());
    }
    std::vector<int> expected;
    for (int row = firstShown; row <= lastShown; ++row) {
        const std::string key = rowKey(row);
        const auto object = std::find_if(objects.begin(), objects.end(),
                                         [&](const ObjectItem& item) { return item.key == key; });
        if (object != objects.end() && object->lastModified > start - std::chrono::hours(1)) expected.push_back(row);
    }
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(redrawn, expected);
    EXPECT_NE(model->data(model->index(expected.front(), BrowserTableModel::modifiedColumn)).toString(),
              RelativeDate::format(start - std::chrono::seconds(10), start));
}

// An idle table wakes for its dates only when a shown text is about to change: not
// at all while it shows old dates (full dates stay), nor for a new object scrolled
// out of sight; once one is shown, when its "just now" turns into a minute.
TEST_F(ObjectBrowserViewTest, TheDatesWakeTheTableOnlyWhenAShownTextIsAboutToChange)
{
    const TimePoint start = std::chrono::system_clock::now();
    browser().model()->setClock([start] { return start; });
    std::vector<ObjectItem> objects = objectsNamed("d/", 300, "o");
    for (ObjectItem& object : objects) {
        object.lastModified = start - std::chrono::hours(24 * 10);
    }
    objects.back().lastModified = start - std::chrono::seconds(10);
    show("d/", objects);
    BrowserTableModel* model = browser().model();
    ASSERT_LT(browser().table()->rowAt(browser().table()->viewport()->height() - 1), model->rowCount() - 1);
    EXPECT_EQ(model->dateRefreshDue(), std::nullopt);

    browser().table()->scrollToBottom();
    settle();
    const std::optional<std::chrono::milliseconds> due = model->dateRefreshDue();
    ASSERT_TRUE(due.has_value());
    // A coarse timer, which may wake up to 5 % late, sharing the wake-up with others.
    EXPECT_GT(*due, std::chrono::seconds(45));
    EXPECT_LE(*due, std::chrono::milliseconds(52500));

    browser().table()->scrollToTop();
    settle();
    EXPECT_EQ(model->dateRefreshDue(), std::nullopt);
}

TEST_F(ObjectBrowserViewTest, RevealScrollsToARowWithoutSelectingIt)
{
    browser();
    show("", objectsNamed("", 500));
    m_state.setRevealKey(std::string("file480.txt"));
    settle();
    EXPECT_EQ(m_state.revealKey(), std::nullopt);
    const QRect shown = browser().table()->visualRect(browser().model()->index(480, 0));
    EXPECT_TRUE(browser().table()->viewport()->rect().intersects(shown));
    EXPECT_TRUE(m_state.selectedObjectKeys().empty());

    m_state.setRevealKey(std::string("absent.txt"));
    settle();
    EXPECT_EQ(m_state.revealKey(), std::nullopt);
}

TEST_F(ObjectBrowserViewTest, ScrollingNearTheEndAsksForTheNextPage)
{
    show("", objectsNamed("", 400));
    AppStateTestAccess::setHasMoreObjects(m_state, true);
    QSignalSpy loadingMore(&m_state, &AppState::isLoadingMoreChanged);
    browser().table()->scrollToBottom();
    settle();
    EXPECT_GE(loadingMore.count(), 1);
    EXPECT_TRUE(m_state.isLoadingMore());
    m_state.cancelLoadMore();
}

// A page that comes while the user looks elsewhere moves nothing: the rows at the top
// of the view stay there (also when folders of the page join above them), and so does
// the focus row, selected or not.
TEST_F(ObjectBrowserViewTest, PagesComingKeepTheViewAndTheFocusRowWhereTheyAre)
{
    show("big/", objectsNamed("big/", 1000, "a"));
    ObjectTableView* table = browser().table();
    QScrollBar* bar = table->verticalScrollBar();
    // Row 5 selected, the focus on row 7, which Ctrl+click took out of the selection.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rowCentre(5));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(7));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCentre(7));
    settle();
    const std::string selected = rowKey(5);
    const std::string focus = rowKey(7);
    ASSERT_EQ(m_state.selectedObjectKeys(), KeySet{selected});
    ASSERT_EQ(rowKey(table->currentIndex().row()), focus);

    bar->setValue(400 * ObjectTableView::rowHeight + 9);
    settle();
    const int top = table->rowAt(0);
    const std::string topKey = rowKey(top);
    const int topY = table->rowViewportPosition(top);

    S3Listing page;
    page.objects = objectsNamed("big/", 1000, "b");
    page.prefixes = {{"big/f1/"}, {"big/f2/"}};
    AppStateTestAccess::appendPage(m_state, std::move(page));
    settle();
    ASSERT_EQ(browser().model()->rowCount(), 2003);
    EXPECT_EQ(rowKey(table->rowAt(0)), topKey);
    EXPECT_EQ(table->rowViewportPosition(table->rowAt(0)), topY);
    EXPECT_EQ(rowKey(table->currentIndex().row()), focus);
    EXPECT_EQ(m_state.selectedObjectKeys(), KeySet{selected});
    // Where the view works rows out from their numbers, it agrees with the header.
    for (const int y : {0, 5, table->viewport()->height() - 1}) {
        EXPECT_EQ(table->rowAtY(y), table->rowAt(y)) << y;
        EXPECT_EQ(table->rowTopY(table->rowAtY(y)), table->rowViewportPosition(table->rowAt(y))) << y;
    }
    EXPECT_EQ(table->rowAtY(-bar->value() - 1), -1);
    EXPECT_EQ(table->rowAtY(2003 * ObjectTableView::rowHeight - bar->value()), -1);

    // At the top of the folder the new folders simply show.
    bar->setValue(0);
    settle();
    S3Listing more;
    more.prefixes = {{"big/f3/"}};
    AppStateTestAccess::appendPage(m_state, std::move(more));
    settle();
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(rowKey(table->currentIndex().row()), focus);
}

// What a widget painted, as its paint events asked for it.
class PaintedRegion : public QObject {
public:
    explicit PaintedRegion(QWidget* widget) { widget->installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};

// Ctrl+End goes to the end of the whole folder, not of the rows loaded so far: the
// view goes to the end of the rows there are, page after page comes below it without
// a repaint of the rows shown (only the scroll bar takes the new length), the status
// bar counts them, and once the listing is complete the last rows are shown and the
// last of them selected in a step after. In both languages.
TEST_F(ObjectBrowserViewTest, CtrlEndGoesOnToTheEndOfTheFolderPageByPage)
{
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("zh")}) {
        SCOPED_TRACE(language.toStdString());
        L10n::setLanguageCode(language);
        m_browser.reset();
        m_state.setSelectedObjectKeys({});
        show("", objectsNamed("", 300));
        AppStateTestAccess::setHasMoreObjects(m_state, true);
        ObjectTableView* table = browser().table();
        QScrollBar* bar = table->verticalScrollBar();
        QLabel* note = browser().statusBar()->note();
        // No widget of the window is shown or hidden from End to the last page.
        WidgetShowings showings;

        QTest::keyClick(table, Qt::Key_End, Qt::ControlModifier);
        settle();
        EXPECT_TRUE(browser().isGoingToEnd());
        EXPECT_TRUE(m_state.isLoadingMore());
        // In a step after the key's, which laid the texts of the rows there out.
        EXPECT_TRUE(QTest::qWaitFor([bar] { return bar->value() > 0 && bar->value() == bar->maximum(); }));
        settle();
        EXPECT_GT(note->width(), 0);
        EXPECT_EQ(note->text(), L10n::t(QStringLiteral("loading_to_end"), 300));
        EXPECT_TRUE(m_state.selectedObjectKeys().empty());

        const int atEnd = bar->value();
        const int topRow = table->rowAt(0);
        const PaintedRegion rows(table->viewport());
        AppStateTestAccess::appendPage(m_state, furtherPage(300, "more", "page-3"));
        // The page's rows come within the interval of rows while going to the end.
        ASSERT_TRUE(QTest::qWaitFor([&] { return browser().model()->rowCount() == 600; }));
        settle();
        EXPECT_TRUE(browser().isGoingToEnd());
        EXPECT_EQ(bar->value(), atEnd);
        EXPECT_EQ(bar->maximum(), atEnd + 300 * ObjectTableView::rowHeight);
        EXPECT_EQ(table->rowAt(0), topRow);
        // The scroll bar lies over the rows: the strip under it is painted with it.
        const QRect underBar(table->viewport()->mapFrom(table, bar->mapTo(table, QPoint(0, 0))), bar->size());
        const QRegion rowsPainted = rows.painted - underBar;
        EXPECT_TRUE(rowsPainted.isEmpty()) << "the rows shown were painted again: " << rowsPainted.boundingRect().x()
                                           << "," << rowsPainted.boundingRect().y() << " "
                                           << rowsPainted.boundingRect().width() << "x"
                                           << rowsPainted.boundingRect().height();
        // The count follows within the interval of the status bar's counts.
        EXPECT_TRUE(QTest::qWaitFor([&] { return note->text() == L10n::t(QStringLiteral("loading_to_end"), 600); }))
            << note->text().toStdString();
        test::saveGrab(&browser(), QStringLiteral("loading-") + language);

        // The last rows come into view in a step of their own, before the last of them
        // is selected and the inspector follows it.
        std::optional<bool> shownBeforeSelected;
        const PaintedRegion lastRows(table->viewport());
        const QMetaObject::Connection selecting =
            QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, table, [&] {
                if (!shownBeforeSelected) {
                    const QModelIndex lastRow = table->model()->index(table->model()->rowCount() - 1, 0);
                    shownBeforeSelected = bar->value() == bar->maximum() &&
                                          lastRows.painted.intersects(table->visualRect(lastRow));
                }
            });
        S3Listing last;
        last.objects = objectsNamed("", 10, "zz");
        AppStateTestAccess::appendPage(m_state, std::move(last));
        m_state.cancelLoadMore();
        // Its rows follow within the interval of rows while going to the end.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !browser().isGoingToEnd(); }));
        settle();
        QObject::disconnect(selecting);
        EXPECT_EQ(shownBeforeSelected, std::optional<bool>(true));
        EXPECT_TRUE(note->text().isEmpty());
        EXPECT_EQ(note->width(), 0);
        // In a window under the pointer each would have cost a round trip to the display
        // server, the window waiting for it.
        EXPECT_EQ(showings.count, 0) << showings.last.toStdString();
        EXPECT_EQ(m_state.selectedObjectKeys(), KeySet{"zz9.txt"});
        EXPECT_EQ(rowKey(table->currentIndex().row()), "zz9.txt");
        EXPECT_EQ(bar->value(), bar->maximum());
        test::saveGrab(&browser(), QStringLiteral("end-") + language);
    }
    EXPECT_EQ(L10n::t(QStringLiteral("loading_to_end"), 600), QStringLiteral("正在加载到末尾… 已加载 600 项"));
    L10n::setLanguageCode(QStringLiteral("en"));
}

// The scroll bar over the rows, faded out, takes the length of each page coming in
// below the rows shown without a repaint: nothing of it shows, and the strip of rows
// under it would be painted and sent to the display server again for nothing. A
// scroll brings it back, drawn at its new length.
TEST_F(ObjectBrowserViewTest, AFadedScrollBarTakesThePagesComingInWithoutARepaint)
{
    show("", objectsNamed("", 300));
    AppStateTestAccess::setHasMoreObjects(m_state, true);
    ObjectTableView* table = browser().table();
    QScrollBar* bar = table->verticalScrollBar();
    bar->setValue(10 * ObjectTableView::rowHeight);
    const auto faded = [bar] {
        const auto* fade = bar->findChild<ScrollBarFade*>(QString(), Qt::FindDirectChildrenOnly);
        return fade != nullptr && fade->isFaded();
    };
    ASSERT_TRUE(QTest::qWaitFor(faded, 5000));
    settle();
    const int maximum = bar->maximum();
    const PaintedRegion barPainted(bar);
    const PaintedRegion rowsPainted(table->viewport());

    AppStateTestAccess::appendPage(m_state, furtherPage(300, "more", "page-3"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser().model()->rowCount() == 600; }));
    settle();
    EXPECT_EQ(bar->maximum(), maximum + 300 * ObjectTableView::rowHeight);
    EXPECT_TRUE(barPainted.painted.isEmpty());
    EXPECT_TRUE(rowsPainted.painted.isEmpty());
    EXPECT_TRUE(faded());

    bar->setValue(bar->value() + ObjectTableView::rowHeight);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !barPainted.painted.isEmpty(); }));
    EXPECT_FALSE(faded());
    EXPECT_EQ(bar->maximum(), maximum + 300 * ObjectTableView::rowHeight);
}

// Pages that come faster than anyone reads them while the view goes to the end add
// their rows together, a few times a second: the table lays its rows out, paints and
// sends its pixels once for them, not once a page. Every row is there in the end.
TEST_F(ObjectBrowserViewTest, PagesThatComeFastWhileGoingToTheEndAddTheirRowsTogether)
{
    show("", objectsNamed("", 300));
    AppStateTestAccess::setHasMoreObjects(m_state, true);
    ObjectTableView* table = browser().table();
    QTest::keyClick(table, Qt::Key_End, Qt::ControlModifier);
    settle();
    ASSERT_TRUE(browser().isGoingToEnd());
    QSignalSpy inserted(browser().model(), &QAbstractItemModel::rowsInserted);
    for (int page = 0; page < 8; ++page) {
        S3Listing listing;
        listing.objects = objectsNamed("", 100, ("p" + std::to_string(page) + "-").c_str());
        listing.isTruncated = page < 7;
        if (listing.isTruncated) listing.nextContinuationToken = "after-p" + std::to_string(page);
        AppStateTestAccess::appendPage(m_state, std::move(listing));
        settle();
    }
    m_state.cancelLoadMore();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser().isGoingToEnd(); }));
    EXPECT_EQ(browser().model()->rowCount(), 300 + 8 * 100);
    EXPECT_LE(inserted.count(), 3) << "rows were added page by page";
    EXPECT_EQ(m_state.selectedObjectKeys(), KeySet{"p7-99.txt"});
}

// While the view goes to the end, the rows of a long listing come in steps a few
// milliseconds apart, with pages still coming between them; the status bar's count
// and the scroll bar's length follow a few times a second, not at every step: each
// is a repaint sent to the display server (the strip of rows under the bar with it),
// and a new count a screen reader's announcement.
TEST_F(ObjectBrowserViewTest, TheCountAndTheScrollBarFollowAFewTimesASecondWhileGoingToTheEnd)
{
    constexpr int step = static_cast<int>(ObjectBrowserView::rowsPerStep);
    constexpr int smallPages = 8;
    show("", objectsNamed("", 300));
    AppStateTestAccess::setHasMoreObjects(m_state, true);
    QTest::keyClick(browser().table(), Qt::Key_End, Qt::ControlModifier);
    settle();
    ASSERT_TRUE(browser().isGoingToEnd());
    QLabel* note = browser().statusBar()->note();
    QStringList counts{note->text()};
    int pages = 0;
    // After each step of rows, a page comes before the next step.
    const QMetaObject::Connection pageAfterStep =
        QObject::connect(browser().model(), &QAbstractItemModel::rowsInserted, &browser(), [&] {
            if (note->text() != counts.back()) {
                counts.append(note->text());
            }
            if (pages == smallPages) {
                return;
            }
            ++pages;
            QTimer::singleShot(0, &browser(), [this, page = std::to_string(pages)] {
                AppStateTestAccess::appendPage(m_state, furtherPage(1, ("s" + page + "-").c_str(), "after-s" + page));
            });
        });
    QScrollBar* bar = browser().table()->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([bar] { return bar->value() > 0 && bar->value() == bar->maximum(); }));
    settle();
    const test::EventCounter barPaints(bar, {QEvent::Paint});
    QElapsedTimer elapsed;
    elapsed.start();
    AppStateTestAccess::appendPage(m_state, furtherPage(8 * step, "big", "after-big"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return browser().model()->rowCount() == 300 + 8 * step + smallPages; }));
    QObject::disconnect(pageAfterStep);
    // A busy machine may take longer over the steps than the interval.
    const qint64 intervals = elapsed.elapsed() / ObjectBrowserView::statusThrottleMilliseconds;
    EXPECT_LE(counts.size(), 2 + intervals) << "the count was shown at every step: "
                                            << counts.join(QStringLiteral(" | ")).toStdString();
    const qint64 barIntervals = elapsed.elapsed() / FadingScrollBar::rangeIntervalMilliseconds;
    EXPECT_LE(barPaints.count, 1 + barIntervals) << "the scroll bar was painted at every step";
    // The last count comes all the same.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return note->text() == L10n::t(QStringLiteral("loading_to_end"), 300 + 8 * step + smallPages);
    })) << note->text().toStdString();
    m_state.cancelLoadMore();
}

// Rows of a listing that grew by more than a step adds come in steps, with turns of
// the event loop between them (a key, a frame), until every row is there; going to
// the end selects the last row once it has come, in a step after it (the screen of
// rows it shows costs a step of its own), and a row asked to be shown
// meanwhile is shown at once, however far ahead of the steps it lies.
TEST_F(ObjectBrowserViewTest, ManyRowsAtOnceComeInStepsTheWindowAnsweringBetween)
{
    constexpr int step = static_cast<int>(ObjectBrowserView::rowsPerStep);
    show("", objectsNamed("", 300));
    AppStateTestAccess::setHasMoreObjects(m_state, true);
    ObjectTableView* table = browser().table();
    BrowserTableModel* model = browser().model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    int turns = 0;
    std::vector<int> added;
    std::vector<int> turnsBefore;
    const QMetaObject::Connection watch =
        QObject::connect(model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
            added.push_back(last - first + 1);
            turnsBefore.push_back(turns);
            QTimer::singleShot(0, model, [&turns] { ++turns; });
        });
    int selectedInTurn = -1;
    QObject::connect(&m_state, &AppState::selectedObjectKeysChanged, model, [&] { selectedInTurn = turns; });

    QTest::keyClick(table, Qt::Key_End, Qt::ControlModifier);
    settle();
    ASSERT_TRUE(browser().isGoingToEnd());
    S3Listing listing;
    listing.objects = objectsNamed("", 2 * step + 100, "p");
    AppStateTestAccess::appendPage(m_state, std::move(listing));
    m_state.cancelLoadMore();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser().isGoingToEnd(); }));
    settle();
    EXPECT_EQ(model->rowCount(), 300 + 2 * step + 100);
    EXPECT_EQ(added, (std::vector<int>{step, step, 100}));
    for (std::size_t i = 1; i < turnsBefore.size(); ++i) {
        EXPECT_GT(turnsBefore[i], turnsBefore[i - 1]) << "step " << i << " came in the same turn as the one before";
    }
    const std::string last = "p" + std::to_string(2 * step + 99) + ".txt";
    EXPECT_EQ(m_state.selectedObjectKeys(), KeySet{last});
    EXPECT_GT(selectedInTurn, turnsBefore.back()) << "the last row was selected in the step of the last rows";
    EXPECT_EQ(rowKey(table->currentIndex().row()), last);

    // A page as long again, and at once a row of its end to be shown.
    QObject::disconnect(watch);
    S3Listing more;
    more.objects = objectsNamed("", 2 * step, "q");
    AppStateTestAccess::appendPage(m_state, std::move(more));
    const std::string far = "q" + std::to_string(2 * step - 1) + ".txt";
    m_state.setRevealKey(far);
    settle();
    EXPECT_EQ(m_state.revealKey(), std::nullopt);
    const std::optional<int> row = model->findRow(far);
    ASSERT_TRUE(row.has_value());
    EXPECT_TRUE(table->viewport()->rect().intersects(table->visualRect(model->index(*row, 0))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == 300 + 4 * step + 100; }));
}

// What each paint of a widget costs in laid-out texts of the table's cells.
class PaintLayouts : public QObject {
public:
    PaintLayouts(QWidget* widget, const BrowserItemDelegate* delegate, std::function<bool()> atBottom)
        : m_delegate(delegate)
        , m_atBottom(std::move(atBottom))
    {
        widget->installEventFilter(this);
    }
    // The texts laid out by each paint, and whether it showed the table's bottom.
    std::vector<std::pair<int, bool>> paints;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || m_inside) {
            return false;
        }
        const QScopedValueRollback inside(m_inside, true);
        const int before = m_delegate->textLayouts();
        QCoreApplication::sendEvent(watched, event);
        paints.emplace_back(m_delegate->textLayouts() - before, m_atBottom());
        return true;
    }

private:
    const BrowserItemDelegate* m_delegate;
    std::function<bool()> m_atBottom;
    bool m_inside = false;
};

// End shows two screens of rows never shown: the bottom of the rows there are, then
// the last rows once every page has come. Their texts are laid out a step before each
// is shown, so that the paint that shows them lays none out.
TEST_F(ObjectBrowserViewTest, EndLaysTheTextsOfTheRowsItShowsOutAStepAhead)
{
    show("", objectsNamed("", 300));
    AppStateTestAccess::setHasMoreObjects(m_state, true);
    ObjectTableView* table = browser().table();
    QScrollBar* scroll = table->verticalScrollBar();
    PaintLayouts layouts(table->viewport(), browser().delegate(),
                         [scroll] { return scroll->value() > 0 && scroll->value() == scroll->maximum(); });
    const int before = browser().delegate()->textLayouts();

    QTest::keyClick(table, Qt::Key_End, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scroll->value() > 0 && scroll->value() == scroll->maximum(); }));
    settle();
    EXPECT_GT(browser().delegate()->textLayouts(), before);
    S3Listing listing;
    listing.objects = objectsNamed("", 300, "p");
    AppStateTestAccess::appendPage(m_state, std::move(listing));
    m_state.cancelLoadMore();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser().isGoingToEnd(); }));
    settle();
    ASSERT_EQ(m_state.selectedObjectKeys(), KeySet{"p299.txt"});
    EXPECT_EQ(scroll->value(), scroll->maximum());

    int bottomPaints = 0;
    for (const auto& [laidOut, atBottom] : layouts.paints) {
        if (atBottom) {
            ++bottomPaints;
            EXPECT_EQ(laidOut, 0) << "a paint at the bottom laid " << laidOut << " texts out";
        }
    }
    EXPECT_GE(bottomPaints, 2);
}

// A server that ignores the continuation token sends the folder's first page again
// for every further one: going to the end stops at the page that shows it, asks for
// no other, and the folder says it is listed in part.
TEST_F(ObjectBrowserViewTest, GoingToTheEndStopsAtAPageThatCannotBeGoneOnFrom)
{
    show("", objectsNamed("", 300));
    AppStateTestAccess::setHasMoreObjects(m_state, true);
    ObjectTableView* table = browser().table();
    QTest::keyClick(table, Qt::Key_End, Qt::ControlModifier);
    settle();
    ASSERT_TRUE(browser().isGoingToEnd());

    S3Listing again;
    again.objects = objectsNamed("", 300);
    again.isTruncated = true;
    again.nextContinuationToken = "page-2";
    AppStateTestAccess::appendPage(m_state, std::move(again));
    // The page's load ends with it.
    m_state.cancelLoadMore();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser().isGoingToEnd(); }));
    settle();
    EXPECT_FALSE(m_state.hasMoreObjects());
    EXPECT_FALSE(m_state.isLoadingMore());
    EXPECT_EQ(browser().model()->rowCount(), 300);
    EXPECT_EQ(m_state.listingFailure(),
              L10n::t(QStringLiteral("listing_incomplete"), L10n::t(QStringLiteral("paging_repeated")), 300));
    EXPECT_EQ(browser().statusBar()->note()->text(), L10n::t(QStringLiteral("listing_incomplete_note")));
}

// End does the same (whole rows: the table's own End would only move to the last
// column).
TEST_F(ObjectBrowserViewTest, EndWithNothingToScrollSidewaysGoesToTheLastRow)
{
    show("", objectsNamed("", 200));
    ObjectTableView* table = browser().table();
    ASSERT_EQ(table->horizontalScrollBar()->maximum(), 0);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rowCentre(2));
    QTest::keyClick(table, Qt::Key_End);
    settle();
    EXPECT_EQ(m_state.selectedObjectKeys(), KeySet{"file199.txt"});
    EXPECT_EQ(rowKey(table->currentIndex().row()), "file199.txt");
    EXPECT_EQ(table->verticalScrollBar()->value(), table->verticalScrollBar()->maximum());
    EXPECT_FALSE(browser().isGoingToEnd());
}

// The user moving while the view goes to the end stops it there: later pages neither
// scroll the view nor select anything.
TEST_F(ObjectBrowserViewTest, MovingAwayStopsGoingToTheEnd)
{
    show("", objectsNamed("", 300));
    AppStateTestAccess::setHasMoreObjects(m_state, true);
    ObjectTableView* table = browser().table();
    QScrollBar* bar = table->verticalScrollBar();
    const auto goToEnd = [&] {
        QTest::keyClick(table, Qt::Key_End, Qt::ControlModifier);
        settle();
        ASSERT_TRUE(browser().isGoingToEnd());
    };
    // Each page goes on past the one before ("file…", "g…", "h…"), as a server's do.
    const auto pageComes = [&](const char* stem) {
        S3Listing page;
        page.objects = objectsNamed("", 300, stem);
        page.isTruncated = true;
        page.nextContinuationToken = std::string("after-") + stem;
        AppStateTestAccess::appendPage(m_state, std::move(page));
        settle();
    };

    // A key; a modifier alone (on its way to a shortcut) is no move.
    goToEnd();
    QTest::keyPress(table, Qt::Key_Control);
    QTest::keyRelease(table, Qt::Key_Control);
    EXPECT_TRUE(browser().isGoingToEnd());
    QTest::keyClick(table, Qt::Key_PageUp);
    settle();
    EXPECT_FALSE(browser().isGoingToEnd());
    EXPECT_TRUE(browser().statusBar()->note()->text().isEmpty());
    int value = bar->value();
    pageComes("g");
    EXPECT_EQ(bar->value(), value);

    // A click on a row.
    goToEnd();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rowCentre(table->rowAt(10)));
    const KeySet clicked = m_state.selectedObjectKeys();
    EXPECT_FALSE(browser().isGoingToEnd());
    value = bar->value();
    pageComes("h");
    EXPECT_EQ(bar->value(), value);
    EXPECT_EQ(m_state.selectedObjectKeys(), clicked);

    // The scroll bar, by the user.
    goToEnd();
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_FALSE(browser().isGoingToEnd());

    // Another folder.
    goToEnd();
    show("other/", objectsNamed("other/", 5));
    EXPECT_FALSE(browser().isGoingToEnd());
    m_state.cancelLoadMore();
}

TEST_F(ObjectBrowserViewTest, SearchFieldWidensWhileEditedAndCarriesItsText)
{
    GlassSearchField* field = browser().header()->searchField();
    EXPECT_EQ(field->width(), BrowserHeader::collapsedSearchWidth);
    field->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->width() == BrowserHeader::expandedSearchWidth; }, 1000));

    browser().table()->setFocus();
    settle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->width() == BrowserHeader::collapsedSearchWidth; }, 1000));
}

TEST_F(ObjectBrowserViewTest, EscapeClearsTheSearchAndThenLeavesTheField)
{
    AppStateTestAccess::setSuppressSearchReload(m_state, true);
    GlassSearchField* field = browser().header()->searchField();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("report"));
    EXPECT_EQ(m_state.searchText(), "report");

    // The first Escape clears the search, here and in the state; the field keeps the keys.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(m_state.searchText().empty());
    EXPECT_TRUE(field->hasFocus());
    // Cleared as typing would: Ctrl+Z brings the text back.
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("report"));
    QTest::keyClick(field, Qt::Key_Escape);

    // The second leaves the field for the table, and the field narrows.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(browser().table()->hasFocus());
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->width() == BrowserHeader::collapsedSearchWidth; }, 1000));
}

// Squeezed to its narrowest, the table scrolls sideways; the selected row still ends,
// rounded, short of the pane's edge instead of running into the divider.
TEST_F(ObjectBrowserViewTest, TheSelectedRowKeepsClearOfTheEdgesAtTheNarrowestWidth)
{
    show("docs/", {{"docs/a-rather-long-report-name-for-the-quarter.pdf", 10}, {"docs/notes.txt", 20}});
    // The narrowest the window lets the pane be.
    browser().resize(TripleSplitView::browserMinWidth, 560);
    browser().table()->setFocus();
    m_state.setSelectedObjectKeys({"docs/notes.txt"});
    settle();
    QWidget* viewport = browser().table()->viewport();
    const std::optional<int> row = browser().model()->findRow("docs/notes.txt");
    ASSERT_TRUE(row.has_value());
    const int y = browser().table()->visualRect(browser().model()->index(*row, 0)).center().y();
    const QImage grab = viewport->grab().toImage();
    const QColor band = TarnTheme::color(ThemeColor::selectedContentBackground);
    // Some of the row is the band; the last and first pixels of the viewport are not.
    EXPECT_TRUE(test::sameColor(grab.pixelColor(grab.width() / 2, y), band, 12));
    for (const int x : {0, 1, grab.width() - 2, grab.width() - 1}) {
        EXPECT_FALSE(test::sameColor(grab.pixelColor(x, y), band, 12)) << x;
    }
    test::saveGrab(&browser(), QStringLiteral("narrow"));

    // Its end is rounded at any width: wherever the cells meet near the edge, the
    // corners by the edge are not the band's.
    const int narrowest = TripleSplitView::browserMinWidth;
    for (int width = narrowest; width < narrowest + 90; width += 3) {
        SCOPED_TRACE(width);
        browser().resize(width, 560);
        settle();
        const QRect cells = browser().table()->visualRect(browser().model()->index(*row, 0));
        const QRect lastCell =
            browser().table()->visualRect(browser().model()->index(*row, browser().model()->columnCount() - 1));
        const QImage shown = viewport->grab().toImage();
        const int lastBand = std::min(lastCell.right(), shown.width() - 5);
        ASSERT_TRUE(test::sameColor(shown.pixelColor(lastBand - 8, cells.center().y()), band, 12));
        for (const int cornerY : {cells.top() + 1, cells.bottom() - 1}) {
            EXPECT_FALSE(test::sameColor(shown.pixelColor(lastBand, cornerY), band, 12)) << cornerY;
        }
    }
}

TEST_F(ObjectBrowserViewTest, TheRenameFieldShowsItsSelectionAndCaretOverTheSelectedRow)
{
    const test::ScopedCursorFlashTime steady(0);
    show("docs/", {{"docs/report.final.pdf", 10}, {"docs/notes.txt", 20}});
    m_state.setSelectedObjectKeys({"docs/report.final.pdf"});
    settle();
    browser().table()->setFocus();
    settle();
    browser().beginInlineRename();
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->selectedText(), QStringLiteral("report.final"));

    const QPalette palette = editor->palette();
    const QColor base = palette.color(QPalette::Base);
    const QColor row = TarnTheme::color(ThemeColor::selectedContentBackground);
    // A field of its own, whose selection stands out from it and from the row.
    EXPECT_EQ(base.alpha(), 255);
    EXPECT_GE(contrast(palette.color(QPalette::Highlight), base), 3.0);
    EXPECT_GE(contrast(palette.color(QPalette::Highlight), row), 1.5);
    EXPECT_GE(contrast(palette.color(QPalette::HighlightedText), palette.color(QPalette::Highlight)), 4.5);
    EXPECT_GE(contrast(palette.color(QPalette::Text), base), 4.5);
    // The text keeps off the focus ring, as in every field.
    QStyleOptionFrame frame;
    frame.initFrom(editor);
    frame.lineWidth = editor->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, editor);
    EXPECT_GE(editor->style()->subElementRect(QStyle::SE_LineEditContents, &frame, editor).left(),
              frame.lineWidth + TarnStyle::fieldTextInset);
    const std::optional<int> edited = browser().model()->findRow("docs/report.final.pdf");
    ASSERT_TRUE(edited.has_value());
    const QRect cell = browser().table()->visualRect(browser().model()->index(*edited, 0));
    EXPECT_LE(editor->height(), cell.height());
    EXPECT_TRUE(cell.contains(editor->geometry()));

    // What the user sees: the selected part of the name in the selection's colour.
    const QImage shot = editor->grab().toImage();
    int highlighted = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            highlighted += test::sameColor(shot.pixelColor(x, y), palette.color(QPalette::Highlight), 2) ? 1 : 0;
        }
    }
    EXPECT_GT(highlighted, 100);
    // The caret, at the end of the selected part, in the text's colour: not the
    // selection's inverted (pink), as Qt's own caret would be.
    const QRect caret = LineEditCaret::caretRect(*editor);
    const QColor highlight = palette.color(QPalette::Highlight);
    const QColor inverted(255 - highlight.red(), 255 - highlight.green(), 255 - highlight.blue());
    ASSERT_TRUE(shot.rect().contains(caret));
    for (int y = caret.top(); y <= caret.bottom(); ++y) {
        const QColor pixel = shot.pixelColor(caret.left(), y);
        EXPECT_TRUE(test::sameColor(pixel, palette.color(QPalette::Text), 2)) << y << " " << pixel.name().toStdString();
        EXPECT_FALSE(test::sameColor(pixel, inverted, 40)) << y;
    }
    test::saveGrab(browser().table());
    QTest::keyClick(editor, Qt::Key_Escape);

    // The same in Chinese, over a Chinese name.
    L10n::setLanguageCode(QStringLiteral("zh"));
    m_browser.reset();
    show("docs/", {{"docs/季度报告.final.pdf", 10}, {"docs/notes.txt", 20}});
    m_state.setSelectedObjectKeys({"docs/季度报告.final.pdf"});
    settle();
    browser().table()->setFocus();
    settle();
    browser().beginInlineRename();
    editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->selectedText(), QStringLiteral("季度报告.final"));
    test::saveGrab(browser().table(), QStringLiteral("zh"));
    QTest::keyClick(editor, Qt::Key_Escape);
    L10n::setLanguageCode(QStringLiteral("en"));
}

TEST_F(ObjectBrowserViewTest, ANameCutShortIsGivenWholeInItsTooltip)
{
    const std::string longName = "docs/" + std::string(40, 'x') + " quarterly report for the board, final.pdf";
    show("docs/", {{longName, 10}, {"docs/a.txt", 20}}, {{"docs/" + std::string(120, 'y') + "/"}});
    browser().resize(520, 400);
    settle();
    BrowserItemDelegate* delegate = browser().delegate();
    const auto tipOf = [&](const std::string& key) {
        const std::optional<int> row = browser().model()->findRow(key);
        EXPECT_TRUE(row.has_value()) << key;
        QStyleOptionViewItem option;
        option.rect = browser().table()->visualRect(browser().model()->index(row.value_or(0), 0));
        option.widget = browser().table();
        QRect area;
        QTextDocument shown;
        shown.setHtml(delegate->toolTipAt(option, browser().model()->index(row.value_or(0), 0),
                                          option.rect.center(), &area));
        return shown.toPlainText();
    };
    EXPECT_EQ(tipOf(longName), QString::fromStdString(longName.substr(5)));
    EXPECT_EQ(tipOf("docs/" + std::string(120, 'y') + "/"), QString::fromStdString(std::string(120, 'y')));
    EXPECT_TRUE(tipOf("docs/a.txt").isEmpty()) << "a name shown whole needs none";
}

TEST_F(ObjectBrowserViewTest, AFailedUploadRowIsRedAndSaysWhyInTheUsersWords)
{
    show("docs/", {{"docs/a.txt", 20}});
    TransferTask& task = addUpload("docs/", "backup.iso", TransferState::failed);
    task.bytesTotal = 400'000'000;
    task.errorText = QStringLiteral("Part 3 failed after 3 attempt(s): Could not connect to the server (curl 7)");
    refresh();
    const std::optional<int> row = browser().model()->findRow(task.placeholderKey());
    ASSERT_TRUE(row.has_value());
    QStyleOptionViewItem option;
    option.rect = browser().table()->visualRect(browser().model()->index(*row, 0));
    option.widget = browser().table();
    QRect area;
    // Anywhere on the row but its buttons: the reason, without the technical code.
    for (int column = 0; column < browser().model()->columnCount(); ++column) {
        SCOPED_TRACE(column);
        QStyleOptionViewItem cell = option;
        cell.rect = browser().table()->visualRect(browser().model()->index(*row, column));
        QTextDocument shown;
        shown.setHtml(browser().delegate()->toolTipAt(cell, browser().model()->index(*row, column),
                                            cell.rect.topLeft() + QPoint(8, 8), &area));
        EXPECT_EQ(shown.toPlainText(),
                  QStringLiteral("Part 3 failed after 3 attempt(s): Could not connect to the server"));
    }
    const PlaceholderCell cell = PlaceholderCell::make(task, option.rect);
    QTextDocument retry;
    retry.setHtml(browser().delegate()->toolTipAt(option, browser().model()->index(*row, 0), cell.retryRect.center(), &area));
    EXPECT_EQ(retry.toPlainText(), QStringLiteral("Retry"));

    // The bar's track is red even with nothing sent, and so are the bytes.
    const QImage shot = browser().table()->viewport()->grab().toImage();
    const auto reddish = [](const QColor& c) { return c.red() > 120 && c.red() > 2 * c.green() && c.red() > 2 * c.blue(); };
    int redInBar = 0;
    for (int x = cell.barRect.left(); x <= cell.barRect.right(); ++x) {
        redInBar += reddish(shot.pixelColor(x, cell.barRect.top())) ? 1 : 0;
    }
    EXPECT_GT(redInBar, cell.barRect.width() / 2);
    const QRect size = browser().table()->visualRect(browser().model()->index(*row, 1));
    int redText = 0;
    for (int y = size.top(); y <= size.bottom(); ++y) {
        for (int x = size.left(); x <= size.right(); ++x) {
            redText += reddish(shot.pixelColor(x, y)) ? 1 : 0;
        }
    }
    EXPECT_GT(redText, 10);
    test::saveGrab(browser().table());
    QWidget* tip = showToolTip(*row);
    ASSERT_NE(tip, nullptr);
    test::saveGrab(tip, QStringLiteral("tooltip"));
    QToolTip::hideText();

    // The same row in Chinese, its reason in the interface's words.
    L10n::setLanguageCode(QStringLiteral("zh"));
    m_browser.reset();
    const QString reason =
        L10n::t(QStringLiteral("upload_part_failed"), 3, 3, L10n::t(QStringLiteral("net_cannot_connect")));
    task.errorText = reason + QStringLiteral(" (curl 7)");
    show("docs/", {{"docs/a.txt", 20}});
    refresh();
    const std::optional<int> zhRow = browser().model()->findRow(task.placeholderKey());
    ASSERT_TRUE(zhRow.has_value());
    tip = showToolTip(*zhRow);
    ASSERT_NE(tip, nullptr);
    QTextDocument zhShown;
    zhShown.setHtml(QToolTip::text());
    EXPECT_EQ(zhShown.toPlainText(), reason);
    test::saveGrab(browser().table(), QStringLiteral("zh"));
    test::saveGrab(tip, QStringLiteral("zh-tooltip"));
    QToolTip::hideText();
    L10n::setLanguageCode(QStringLiteral("en"));

    // Cancelled without a text of its own: said so.
    task.state = TransferState::cancelled;
    task.errorText.reset();
    EXPECT_EQ(task.failureReason(), QStringLiteral("Cancelled"));
    task.state = TransferState::running;
    EXPECT_TRUE(task.failureReason().isEmpty());
}

// The table takes scrolling without the item view's own handler (which asks the display
// server where the pointer is); a model that fetches more at the bottom is still asked to.
// Rows named by their numbers, for a table without a browser.
QStringList numberedRows(int count)
{
    QStringList rows;
    for (int i = 0; i < count; ++i) {
        rows.push_back(QString::number(i));
    }
    return rows;
}

TEST(ObjectTableViewScrolling, AModelIsAskedForMoreOnlyAtTheBottom)
{
    class GrowingModel : public QStringListModel {
    public:
        int fetches = 0;
        bool canFetchMore(const QModelIndex& parent) const override { return !parent.isValid(); }
        void fetchMore(const QModelIndex&) override { ++fetches; }
    };
    GrowingModel model;
    model.setStringList(numberedRows(200));
    ObjectTableView table;
    table.setModel(&model);
    table.resize(300, 200);
    table.show();
    settle();
    QScrollBar* bar = table.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    EXPECT_EQ(model.fetches, 0);
    bar->setValue(bar->maximum());
    EXPECT_EQ(model.fetches, 1);
}

// Page Up and Down land where the table's own would, on to the nearest row that takes
// the keyboard, from rows near either end and in the middle: the table places the
// rows from their numbers instead of asking its header.
TEST(ObjectTableViewPaging, PageUpAndDownLandWhereTheTablesOwnDo)
{
    class Rows : public QStringListModel {
    public:
        Qt::ItemFlags flags(const QModelIndex& index) const override
        {
            const Qt::ItemFlags flags = QStringListModel::flags(index);
            return index.row() % 7 == 3 ? flags & ~Qt::ItemIsEnabled : flags;
        }
    };
    Rows model;
    model.setStringList(numberedRows(500));
    ObjectTableView ours;
    QTableView theirs;
    for (QTableView* table : {static_cast<QTableView*>(&ours), &theirs}) {
        table->setModel(&model);
        table->setFrameShape(QFrame::NoFrame);
        table->horizontalHeader()->hide();
        table->verticalHeader()->hide();
        table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        table->verticalHeader()->setMinimumSectionSize(ObjectTableView::rowHeight);
        table->verticalHeader()->setDefaultSectionSize(ObjectTableView::rowHeight);
        table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        table->resize(300, 215);  // not a whole number of rows
        table->show();
    }
    settle();
    ASSERT_EQ(ours.viewport()->height(), theirs.viewport()->height());
    for (const int start : {0, 1, 3, 9, 250, 251, 489, 496, 499}) {
        for (const Qt::Key key : {Qt::Key_PageDown, Qt::Key_PageUp}) {
            SCOPED_TRACE(std::to_string(start) + (key == Qt::Key_PageDown ? " Page Down" : " Page Up"));
            for (QTableView* table : {static_cast<QTableView*>(&ours), &theirs}) {
                table->setCurrentIndex(model.index(start, 0));
                table->verticalScrollBar()->setValue(std::max(0, start * ObjectTableView::rowHeight - 60));
                QTest::keyClick(table, key);
            }
            EXPECT_EQ(ours.currentIndex().row(), theirs.currentIndex().row());
            EXPECT_EQ(ours.currentIndex().row() % 7 == 3, false);
        }
    }
}

TEST(ThrottledCall, CoalescesABurstAndDeliversItsLastTrigger)
{
    int calls = 0;
    ThrottledCall coalesced(0, [&] { ++calls; });
    for (int i = 0; i < 5; ++i) {
        coalesced.trigger();
    }
    EXPECT_EQ(calls, 0) << "never inside the trigger";
    settle();
    EXPECT_EQ(calls, 1);

    calls = 0;
    ThrottledCall throttled(50, [&] { ++calls; });
    throttled.trigger();
    settle();
    EXPECT_EQ(calls, 1);
    for (int i = 0; i < 5; ++i) {
        throttled.trigger();
        settle();
    }
    EXPECT_EQ(calls, 1) << "within the interval";
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls == 2; }, 2000));
}

}  // namespace
}  // namespace tarn
