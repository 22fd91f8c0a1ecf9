#include "app/AppStateTestAccess.h"
#include "app/ServerAppStateFixture.h"
#include "app/state/DeleteRequest.h"
#include "integration/S3TestBuckets.h"
#include "ui/ContentFixture.h"
#include "ui/UiTestSupport.h"
#include "ui/browser/BrowserTableModel.h"
#include "ui/browser/ObjectBrowserView.h"
#include "ui/browser/ObjectTableView.h"
#include "ui/window/TripleSplitView.h"
#include "ui/window/WindowContentFactory.h"

#include <QApplication>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarn {
namespace {

// The keys of what a delete asked for now would delete: its objects, then its folders.
std::vector<std::string> deletedKeys(const AppState& state)
{
    std::vector<std::string> keys;
    const std::optional<DeleteRequest> request = state.makeDeleteRequest();
    if (!request) {
        return keys;
    }
    request->listed.forEachObjectKey([&keys](std::string_view key) { keys.emplace_back(key); });
    keys.insert(keys.end(), request->objectKeys.begin(), request->objectKeys.end());
    for (const ObjectPrefix& folder : request->listed.folders()) {
        keys.push_back(folder.prefix);
    }
    keys.insert(keys.end(), request->folderPrefixes.begin(), request->folderPrefixes.end());
    return keys;
}

// The keyboard in the window's table, as a user presses the keys.
class KeyboardSelectionTest : public test::ContentFixture {
protected:
    void SetUp() override
    {
        m_sample = test::sampleAccounts(false);
        useConfig(m_sample.config);
        list({{"a.txt", 10}, {"b.txt", 20}, {"notes.md", 30}, {"tone.wav", 40}}, {{"archive/"}, {"docs/"}});
    }

    void list(std::vector<ObjectItem> objects, std::vector<ObjectPrefix> folders)
    {
        AppStateTestAccess::showListing(state(), m_sample.photos.id, m_sample.photos.id, "", std::move(objects),
                                        std::move(folders));
        state().setSelectedObjectKeys({});
        settle();
    }

    ObjectBrowserView& browser() { return *qobject_cast<ObjectBrowserView*>(content().browser()); }
    ObjectTableView& table() { return *browser().table(); }

    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&table(), static_cast<Qt::Key>(key), modifiers);
        settle();
    }
    void type(const QString& text)
    {
        QTest::keyClicks(&table(), text);
        settle();
    }

    // The row the keyboard is on: the focus ring's, or the band's that shows the focus.
    std::string keyboardRowKey() { return browser().rowKey(table().currentIndex().row()); }

    test::SampleAccounts m_sample;
};

// Moving the keyboard's row without Ctrl moves the selection with it (Home, End,
// Ctrl+Home, Ctrl+End, Page Up and Down, the arrows, typing a name), so that Delete
// deletes the row the keys went to; Ctrl with an arrow moves the keyboard's row alone
// and Ctrl+Space then adds it; Shift extends to where the keys go; Escape lets go.
TEST_F(KeyboardSelectionTest, TheKeyboardsRowIsTheSelectionThatDeleteActsOn)
{
    const struct {
        const char* name;
        std::function<void()> keys;  // from b.txt selected by a click, the table focused
        std::vector<std::string> selected;
        std::string keyboardRow;
    } cases[] = {
        {"End, then Ctrl+Home",
         [this] {
             press(Qt::Key_End);
             press(Qt::Key_Home, Qt::ControlModifier);
         },
         {"archive/"}, "archive/"},
        {"End, then Home",
         [this] {
             press(Qt::Key_End);
             press(Qt::Key_Home);
         },
         {"archive/"}, "archive/"},
        {"Home, then Ctrl+End",
         [this] {
             press(Qt::Key_Home);
             press(Qt::Key_End, Qt::ControlModifier);
         },
         {"tone.wav"}, "tone.wav"},
        {"Page Down, then Page Up",
         [this] {
             press(Qt::Key_PageDown);
             press(Qt::Key_PageUp);
         },
         {"archive/"}, "archive/"},
        {"Down", [this] { press(Qt::Key_Down); }, {"notes.md"}, "notes.md"},
        {"a name typed", [this] { type(QStringLiteral("no")); }, {"notes.md"}, "notes.md"},
        {"a letter typed twice goes on to the next name", [this] { type(QStringLiteral("aa")); }, {"a.txt"}, "a.txt"},
        {"Ctrl+Down moves the ring alone", [this] { press(Qt::Key_Down, Qt::ControlModifier); }, {"b.txt"},
         "notes.md"},
        {"Ctrl+Down, then Down selects the row the ring went to",
         [this] {
             press(Qt::Key_Down, Qt::ControlModifier);
             press(Qt::Key_Down);
         },
         {"tone.wav"}, "tone.wav"},
        {"Ctrl+Down to the last row, then Down selects it",
         [this] {
             press(Qt::Key_Down, Qt::ControlModifier);
             press(Qt::Key_Down, Qt::ControlModifier);
             press(Qt::Key_Down);
         },
         {"tone.wav"}, "tone.wav"},
        {"Ctrl+Down, then Ctrl+Space adds the row",
         [this] {
             press(Qt::Key_Down, Qt::ControlModifier);
             press(Qt::Key_Space, Qt::ControlModifier);
         },
         {"b.txt", "notes.md"}, "notes.md"},
        {"Shift+End", [this] { press(Qt::Key_End, Qt::ShiftModifier); }, {"b.txt", "notes.md", "tone.wav"},
         "tone.wav"},
        {"Shift+Ctrl+Home", [this] { press(Qt::Key_Home, Qt::ShiftModifier | Qt::ControlModifier); },
         {"a.txt", "b.txt", "archive/", "docs/"}, "archive/"},
        {"Escape", [this] { press(Qt::Key_Escape); }, {}, "b.txt"},
    };
    for (const char* language : {"en", "zh"}) {
        build(QString::fromLatin1(language));
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + language);
            list({{"a.txt", 10}, {"b.txt", 20}, {"notes.md", 30}, {"tone.wav", 40}}, {{"archive/"}, {"docs/"}});
            const std::optional<int> clicked = browser().model()->findRow("b.txt");
            ASSERT_TRUE(clicked);
            QTest::mouseClick(table().viewport(), Qt::LeftButton, {},
                              table().visualRect(browser().model()->index(*clicked, 0)).center());
            settle();
            ASSERT_EQ(QApplication::focusWidget(), &table());
            c.keys();
            EXPECT_EQ(keyboardRowKey(), c.keyboardRow);
            EXPECT_EQ(deletedKeys(state()), c.selected);
            KeySet selected(c.selected.begin(), c.selected.end());
            EXPECT_EQ(state().selectedObjectKeys(), selected);
            press(Qt::Key_Delete);
            EXPECT_EQ(state().showingDeleteConfirm(), !c.selected.empty());
            state().setShowingDeleteConfirm(false);
            settle();
        }
        // The grab of the note: Ctrl+Home from the last row leaves the ring and the
        // selection together on the first.
        list({{"a.txt", 10}, {"b.txt", 20}, {"notes.md", 30}, {"tone.wav", 40}}, {{"archive/"}, {"docs/"}});
        table().setFocus(Qt::TabFocusReason);
        press(Qt::Key_End);
        press(Qt::Key_Home, Qt::ControlModifier);
        test::saveGrab(content().browser(), QString::fromLatin1(language));
    }
}

// Ctrl+A holds a whole folder as one run of positions, not as its keys; what a
// command acts on is read from it.
TEST_F(KeyboardSelectionTest, SelectAllIsOneRunThatCommandsReadTheirKeysFrom)
{
    std::vector<ObjectItem> objects;
    for (int i = 0; i < 3000; ++i) {
        objects.push_back({"k" + std::to_string(10000 + i), 2});
    }
    list(objects, {{"sub/"}});
    table().setFocus(Qt::OtherFocusReason);
    press(Qt::Key_A, Qt::ControlModifier);
    const ListingSelection& selected = state().selection();
    EXPECT_TRUE(selected.keys.empty());
    ASSERT_EQ(selected.objects.runs().size(), 1u);
    EXPECT_EQ(selected.objects.count(), 3000u);
    EXPECT_EQ(selected.prefixes.count(), 1u);
    EXPECT_EQ(state().selectionSummary(), (AppState::SelectionSummary{3000, 1, 6000}));
    const std::optional<DeleteRequest> request = state().makeDeleteRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->objectCount(), 3000u);
    EXPECT_EQ(request->folderCount(), 1u);
    EXPECT_EQ(request->listed.objects(2999).front().key, "k12999");

    press(Qt::Key_Escape);
    EXPECT_TRUE(state().selection().empty());
    EXPECT_FALSE(table().selectionModel()->hasSelection());
}

// Going up (Backspace, Alt+Up) or back leaves the folder just left as the keyboard's
// row and the selection, in a window over a real bucket.
class GoingUpTest : public test::ServerAppStateFixture {
protected:
    void SetUp() override
    {
        ServerAppStateFixture::SetUp();
        if (IsSkipped()) {
            return;
        }
        const BucketConfig made = test::createBucket(*m_server, "going-up");
        test::putObjects(*m_server, made,
                         {"archive/old.txt", "docs/a.txt", "docs/inner/b.txt", "zeta/c.txt", "readme.md"});
        m_bucket = addBucket(m_server->endpoint, made.bucketName);
        m_window = std::make_unique<QMainWindow>();
        m_window->resize(1100, 700);
        m_content = new TripleSplitView(*m_app, WindowContentFactory::standard());
        m_window->setCentralWidget(m_content);
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    }

    void TearDown() override
    {
        m_window.reset();
        ServerAppStateFixture::TearDown();
    }

    ObjectBrowserView& browser() { return *qobject_cast<ObjectBrowserView*>(m_content->browser()); }
    ObjectTableView& table() { return *browser().table(); }
    std::string keyboardRowKey() { return browser().rowKey(table().currentIndex().row()); }

    // Waits until the folder is listed and its rows are in the table.
    void waitForFolder(const std::string& folder)
    {
        ASSERT_TRUE(waitFor([&] {
            return m_app->currentPrefix() == folder && !m_app->isLoading() &&
                   browser().model()->rowCount() > (folder.empty() ? 0 : 1) &&
                   (folder.empty() || browser().rowKey(0) == "..");
        }));
        test::settle();
    }

    // Opens a folder of the folder shown as the keys do: its name typed, then Return.
    void open(const std::string& folder, const QString& typed)
    {
        table().setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(&table(), typed);
        ASSERT_EQ(keyboardRowKey(), folder);
        QTest::keyClick(&table(), Qt::Key_Return);
        waitForFolder(folder);
    }

    BucketConfig m_bucket;
    std::unique_ptr<QMainWindow> m_window;
    QPointer<TripleSplitView> m_content;
};

TEST_F(GoingUpTest, TheFolderJustLeftIsTheKeyboardsRowAndTheSelection)
{
    m_app->switchBucket(m_bucket.id, "");
    waitForFolder("");
    const struct {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier},
        {"Alt+Up", Qt::Key_Up, Qt::AltModifier},
        {"Back", Qt::Key_Left, Qt::AltModifier},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open("docs/", QStringLiteral("do"));
        QTest::keyClick(&table(), static_cast<Qt::Key>(c.key), c.modifiers);
        waitForFolder("");
        ASSERT_TRUE(waitFor([&] { return keyboardRowKey() == "docs/"; }, std::chrono::seconds(5)));
        EXPECT_EQ(m_app->selectedObjectKeys(), KeySet{"docs/"});
        EXPECT_TRUE(table().selectionModel()->isRowSelected(table().currentIndex().row(), {}));
        // Delete would delete the folder the keys are on.
        EXPECT_EQ(deletedKeys(*m_app), std::vector<std::string>{"docs/"});
    }
    // Two levels down, up once: the sub-folder left.
    open("docs/", QStringLiteral("do"));
    open("docs/inner/", QStringLiteral("in"));
    QTest::keyClick(&table(), Qt::Key_Backspace);
    waitForFolder("docs/");
    ASSERT_TRUE(waitFor([&] { return keyboardRowKey() == "docs/inner/"; }, std::chrono::seconds(5)));
    EXPECT_EQ(m_app->selectedObjectKeys(), KeySet{"docs/inner/"});
}

}  // namespace
}  // namespace tarn
