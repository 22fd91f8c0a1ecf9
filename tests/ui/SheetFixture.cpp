/*
 * Builds the fixture that each sheet test runs against: a configuration in a temporary folder, a
 * secret store under a per-fixture name, an AppState wired to scripted desktop services, and a
 * shown, active window with a sidebar, a search field and a table. The constructor must finish
 * before makePresenter puts a presenter over that window. askInSheets needs that presenter, since
 * it hands it to the alert services it installs. Teardown destroys the presenter and then the
 * window, flushes the deletions they queued, detaches the state's services and restores the
 * language.
 */
#include "ui/SheetFixture.h"

#include "app/text/L10n.h"
#include "core/values/Uuid.h"
#include "ui/theme/TarnTheme.h"
#include "ui/views/TintedBlurView.h"
#include "ui/window/WidgetUiServices.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

namespace tarn::test {
namespace {

// The scripted desktop with the window's alerts.
class SheetAlertUiServices final : public UiServices {
public:
    // The presenter is handed to the widget services here, so it must outlive this object;
    // askInSheets passes the fixture's own presenter.
    SheetAlertUiServices(ScriptedUiServices& scripted, SheetPresenter& presenter)
        : m_scripted(scripted)
    {
        m_widgets.setSheetPresenter(&presenter);
    }

    // Every member but showAlert forwards unchanged to the scripted services, so choosers,
    // clipboard, launching and account checks keep their scripted answers.
    QCoro::Task<std::vector<std::filesystem::path>> chooseFiles(FileChoice choice) override
    {
        return m_scripted.chooseFiles(std::move(choice));
    }
    QCoro::Task<std::optional<std::filesystem::path>> chooseFolder(QString title) override
    {
        return m_scripted.chooseFolder(std::move(title));
    }
    QCoro::Task<std::optional<std::filesystem::path>> chooseSaveFile(QString title, QString proposedName,
                                                                     QStringList nameFilters) override
    {
        return m_scripted.chooseSaveFile(std::move(title), std::move(proposedName), std::move(nameFilters));
    }
    // Only alerts leave the script: the widget services show them as sheets through the presenter
    // set in the constructor.
    QCoro::Task<bool> showAlert(Alert alert) override { return m_widgets.showAlert(std::move(alert)); }
    ClipboardContents clipboard() override { return m_scripted.clipboard(); }
    QCoro::Task<LaunchOutcome> openWithDefaultApplication(std::filesystem::path file) override
    {
        return m_scripted.openWithDefaultApplication(std::move(file));
    }
    void openUrl(const QUrl& url) override { m_scripted.openUrl(url); }
    void beep() override { m_scripted.beep(); }
    bool canAddAccount(const Url& endpoint, const std::string& region) const override
    {
        return m_scripted.canAddAccount(endpoint, region);
    }

private:
    // Held by reference, so the fixture's scripted services must outlive this object.
    ScriptedUiServices& m_scripted;
    WidgetUiServices m_widgets;
};

QWidget* makeSidebar(QWidget* parent)
{
    auto* sidebar = new TintedBlurView(0.5, parent);
    // The sidebar has a fixed 210-pixel width, and the stretch added after the labels keeps them
    // packed at the top.
    sidebar->setFixedWidth(210);
    auto* layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(16, 18, 12, 18);
    layout->setSpacing(10);
    for (const char* text : {"Corvane Tarn", "photos", "backups", "logs-2024", "Aliyun OSS", "archive"}) {
        auto* label = new QLabel(QString::fromUtf8(text), sidebar);
        label->setFont(TarnTheme::font(13));
        layout->addWidget(label);
    }
    layout->addStretch(1);
    return sidebar;
}

QTableView* makeTable(QWidget* parent)
{
    // The model has three columns and no rows yet, and its parent is the table's parent, so it is
    // deleted with that widget rather than with the table.
    auto* model = new QStandardItemModel(0, 3, parent);
    model->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Modified")});
    const char* names[] = {"2024-summer/", "raw/", "IMG_0412.HEIC", "IMG_0413.HEIC", "notes.md", "report-q3.pdf",
                           "trip.mov", "wallpaper.png", "budget.csv", "README.txt", "archive.zip", "cover.jpg"};
    int row = 0;
    for (const char* name : names) {
        // The size grows by 3.25 per row and prints with one decimal, so row 2 shows 1.5 + 6.5 as
        // "8.0 MB"; the day in the last column is the row number plus 3.
        model->appendRow({new QStandardItem(QString::fromUtf8(name)),
                          new QStandardItem(QStringLiteral("%1 MB").arg(1.5 + row * 3.25, 0, 'f', 1)),
                          new QStandardItem(QStringLiteral("Jan %1, 2024").arg(row + 3))});
        ++row;
    }
    auto* table = new QTableView(parent);
    table->setModel(model);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setColumnWidth(0, 300);
    table->setColumnWidth(1, 110);
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A known current row, the first, lets tests check that keys and clicks aimed under a sheet
    // leave it where it was.
    table->setCurrentIndex(model->index(0, 0));
    return table;
}

}  // namespace

// m_configStore reads m_folder, which works only because m_folder is declared first: initializers
// run in declaration order. The random suffix gives each fixture its own secret-store name.
SheetFixture::SheetFixture()
    : m_configStore(std::filesystem::path(m_folder.filePath(QStringLiteral("config.json")).toStdString()))
    , m_secretStore("app.TarnManager.test." + Uuid::random().toString())
    , m_state(std::make_unique<AppState>(m_configStore, m_secretStore, m_client))
    , m_previousLanguage(L10n::languageCode())
{
    // English is pinned so that text compared against L10n lookups is stable; the destructor puts
    // the earlier code back.
    L10n::setLanguageCode(QStringLiteral("en"));
    m_state->setUiServices(&m_ui);

    m_window = std::make_unique<QWidget>();
    m_window->resize(960, 600);
    auto* layout = new QHBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeSidebar(m_window.get()));
    auto* browser = new QWidget(m_window.get());
    auto* browserLayout = new QVBoxLayout(browser);
    browserLayout->setContentsMargins(16, 14, 16, 0);
    browserLayout->setSpacing(10);
    m_search = new QLineEdit(browser);
    m_search->setPlaceholderText(QStringLiteral("Search"));
    browserLayout->addWidget(m_search);
    m_table = makeTable(browser);
    browserLayout->addWidget(m_table, 1);
    layout->addWidget(browser, 1);

    // The window is shown and made active before the search field takes focus, so the focus lands
    // there and tests can expect it back when the last sheet closes.
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    m_search->setFocus();
}

SheetFixture::~SheetFixture()
{
    // The presenter goes before the window it hosts sheets on; settle then runs the deferred
    // deletions both left behind, and only after that is the state's services pointer cleared.
    m_presenter.reset();
    m_window.reset();
    settle();
    m_state->setUiServices(nullptr);
    L10n::setLanguageCode(m_previousLanguage);
}

void SheetFixture::settle()
{
    QApplication::processEvents();
    // processEvents alone need not run deleteLater requests, so they are sent explicitly; the
    // second pass handles the events those deletions posted.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

StorageProfile SheetFixture::makeProfile(const std::string& name, const std::string& endpoint,
                                         const std::string& region, const std::string& accessKeyID,
                                         std::vector<std::string> buckets)
{
    StorageProfile profile;
    profile.id = Uuid::random();
    profile.name = name;
    // The endpoint must parse, since the optional result is dereferenced without a check.
    profile.endpoint = *Url::parse(endpoint);
    profile.region = region;
    profile.accessKeyID = accessKeyID;
    profile.bucketNames = std::move(buckets);
    return profile;
}

void SheetFixture::makePresenter()
{
    // Any earlier presenter is destroyed by this assignment, and the new one applies the state's
    // flags on the next settle.
    m_presenter = std::make_unique<SheetPresenter>(*m_state, m_window.get());
}

const std::vector<SheetFixture::KeyAnswer>& SheetFixture::destructiveKeyAnswers()
{
    // The list is built once and shared by every caller; only the Tab variant confirms, because
    // Tab first moves the focus onto the confirming button.
    static const std::vector<KeyAnswer> answers{
        {"Return", {Qt::Key_Return}, false},
        {"Escape", {Qt::Key_Escape}, false},
        {"Tab, then Return", {Qt::Key_Tab, Qt::Key_Return}, true},
    };
    return answers;
}

void SheetFixture::pressEach(const std::vector<Qt::Key>& keys)
{
    for (const Qt::Key key : keys) {
        // The focus widget is looked up again before each key, so a Tab earlier in the list
        // decides where the next key lands.
        QTest::keyClick(QApplication::focusWidget(), key);
    }
}

void SheetFixture::askInSheets()
{
    // makePresenter must have run first, because m_presenter is dereferenced here.
    m_sheetAlerts = std::make_unique<SheetAlertUiServices>(m_ui, *m_presenter);
    m_state->setUiServices(m_sheetAlerts.get());
}

BucketConfig SheetFixture::setOnlyBucket(const std::string& endpoint, const std::string& bucketName,
                                       std::vector<PublicDomain> domains)
{
    AppConfig config = m_state->config();
    // The configuration is replaced by a single profile holding only bucketName, and any earlier
    // bucket settings are dropped.
    config.profiles = {makeProfile("Storage", endpoint, "auto", "AKIDEXAMPLE", {bucketName})};
    config.bucketSettings.clear();
    m_state->setConfig(config);
    // The bucket's id exists only after the state has taken the configuration, so settings keyed
    // by that id need a second setConfig; with no domains, the first call is enough.
    const Uuid bucketID = m_state->allBuckets().front().id;
    if (!domains.empty()) {
        config.bucketSettings[bucketID.toString()] = BucketSettings{std::nullopt, std::move(domains)};
        m_state->setConfig(config);
    }
    // The bucket is read again so that the returned value carries the domains just stored.
    return m_state->allBuckets().front();
}

}  // namespace tarn::test
