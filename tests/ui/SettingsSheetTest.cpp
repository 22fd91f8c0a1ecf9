/*
 * Tests of the settings sheet, driven through the sheet presenter of SheetFixture and, in the last
 * two tests, through the whole program of WindowFixture. Each test opens the sheet by raising the
 * showing-settings flag in the state and settling, so the presenter builds it; then it works the
 * sheet's pages, keys and buttons. Config edits go through `change`, which hands the state one
 * whole new config. Results are checked against the live state and against the config file read
 * back by `stored`, which waits for pending writes first. A language switch in the full program
 * rebuilds the window content on a later turn, so those tests settle or wait before looking for
 * the new sheet.
 */
#include "ui/AccessibleEventLog.h"
#include "ui/AccessibleTree.h"
#include "ui/SheetFixture.h"
#include "ui/WindowFixture.h"
#include "ui/UiTestSupport.h"

#include "app/state/ApplicationId.h"
#include "app/text/L10n.h"
#include "ui/sheets/AddBucketSheet.h"
#include "ui/sheets/AlertSheet.h"
#include "ui/sheets/HistorySheet.h"
#include "ui/sheets/SettingsSheet.h"
#include "ui/sheets/SettingsSideItem.h"
#include "ui/theme/MakerSite.h"
#include "ui/theme/TarnStyle.h"
#include "ui/views/WrappingLabel.h"
#include "ui/browser/ObjectTableView.h"
#include "ui/window/AppDelegate.h"
#include "ui/window/MainWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tarn::test {
namespace {

using ::testing::ElementsAre;

// Bytes in one MB as the steppers count them (1024 × 1024): a shown 110 is stored as 110 * kMiB
// bytes.
constexpr std::int64_t kMiB = 1048576;


// Every test gets a presenter from the constructor, so `open` can ask it for the settings sheet.
class SettingsSheetTest : public SheetFixture {
protected:
    SettingsSheetTest() { makePresenter(); }

    ~SettingsSheetTest() override
    {
        // Deletes every secret in the store, so a secret saved during a test does not remain after
        // it.
        for (const std::string& account : m_secretStore.allAccounts()) {
            m_secretStore.deleteSecret(account);
        }
    }

    // Raising the flag alone builds nothing: the settle lets the presenter make the sheet. The
    // result is null when no settings sheet is shown, since qobject_cast gives null for a missing
    // or different object; callers assert on it.
    SettingsSheet* open()
    {
        state().setShowingAppSettings(true);
        settle();
        return qobject_cast<SettingsSheet*>(presenter().sheet(SheetKind::appSettings));
    }

    // Edits a copy and sets the whole config back once, so an edit touching several fields is one
    // change to the state.
    void change(const std::function<void(AppConfig&)>& edit)
    {
        AppConfig config = state().config();
        edit(config);
        state().setConfig(config);
    }

    // Waits for queued writes first; otherwise the file could still hold an earlier config.
    // std::get throws if loadRaw gives back something other than an AppConfig.
    AppConfig stored()
    {
        state().waitForConfigWrites();
        return std::get<AppConfig>(ConfigStore(m_configStore.configURL()).loadRaw());
    }

    // Rows are the widgets named "account" under the current page, in findChildren order; the
    // tests expect that order to follow the profiles' order. The result is empty when there are no
    // profiles.
    static std::vector<QWidget*> accountRows(SettingsSheet* sheet)
    {
        std::vector<QWidget*> rows;
        for (QWidget* row : sheet->page()->findChildren<QWidget*>(QStringLiteral("account"))) {
            rows.push_back(row);
        }
        return rows;
    }

    // Reads the row's label with the given object name, such as "name" or "detail".
    static QString rowText(QWidget* row, const char* name)
    {
        return row->findChild<WrappingLabel*>(QString::fromLatin1(name))->text();
    }
};

TEST_F(SettingsSheetTest, OpensOnGeneralWithTheLanguageChosen)
{
    // The language code set before opening, and the object name of the button expected checked.
    struct Case {
        const char* code;
        const char* chosen;
    };
    // "fr" has no button of its own; the test expects the "zh" button checked for it.
    for (const Case c : {Case{"en", "en"}, Case{"zh", "zh"}, Case{"fr", "zh"}}) {
        state().setLanguageCode(c.code);
        SettingsSheet* sheet = open();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->currentPage(), SettingsSheet::Page::general);
        EXPECT_TRUE(sheet->sideItems().front()->isChosen());
        auto* chosen = sheet->page()->findChild<QPushButton*>(QString::fromLatin1(c.chosen));
        ASSERT_NE(chosen, nullptr);
        EXPECT_TRUE(chosen->isChecked()) << c.code;
        // Grabs are saved only for the languages that have buttons, each named by its code.
        if (std::string(c.code) != "fr") {
            saveGrab(window(), QString::fromLatin1(c.code));
        }
        // Return closes the sheet; the settle lets it go before the next round opens a fresh one.
        QTest::keyClick(sheet, Qt::Key_Return);
        settle();
        EXPECT_FALSE(state().showingAppSettings()) << "Return presses OK";
    }
}

TEST_F(SettingsSheetTest, ChoosingALanguageSwitchesAndKeepsIt)
{
    state().setLanguageCode("zh");
    SettingsSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    int changes = 0;
    // Connected after the language is set and the sheet opened, so only the two clicks below are
    // counted.
    QObject::connect(&state(), &AppState::languageCodeChanged, [&] { ++changes; });
    sheet->page()->findChild<QPushButton*>(QStringLiteral("en"))->click();
    EXPECT_EQ(state().languageCode(), "en");
    EXPECT_EQ(L10n::languageCode(), QStringLiteral("en"));
    // The choice reaches the state, the translations and the config file alike.
    EXPECT_EQ(stored().languageCode, "en");
    sheet->page()->findChild<QPushButton*>(QStringLiteral("en"))->click();
    EXPECT_EQ(changes, 1) << "the language shown already changes nothing";
}

TEST_F(SettingsSheetTest, TheLanguageSwitchIsOneStopWhoseArrowsMoveWithoutSwitching)
{
    for (const char* language : {"en", "zh"}) {
        SCOPED_TRACE(language);
        state().setLanguageCode(language);
        // The other of the two languages, whichever one this round starts on.
        const char* other = std::string(language) == "en" ? "zh" : "en";
        SettingsSheet* sheet = open();
        ASSERT_NE(sheet, nullptr);
        AccessibleEventLog said;
        auto* chosen = sheet->page()->findChild<QPushButton*>(QString::fromLatin1(language));
        auto* unchosen = sheet->page()->findChild<QPushButton*>(QString::fromLatin1(other));
        ASSERT_TRUE(chosen != nullptr && unchosen != nullptr);

        // The sheet opens on OK; the first Tab lands on the chosen language, the one
        // stop of the switch.
        ASSERT_EQ(QApplication::focusWidget(), sheet->okButton());
        QTest::keyClick(sheet->okButton(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), chosen);
        // With no focus at all, the unchosen button can't take a Tab stop, which leaves the switch
        // one stop.
        EXPECT_EQ(unchosen->focusPolicy(), Qt::NoFocus);

        // The arrows move to the other choice and back, and switch nothing; a reader
        // hears each as a radio button, chosen or not.
        QTest::keyClick(chosen, Qt::Key_Right);
        EXPECT_EQ(QApplication::focusWidget(), unchosen);
        EXPECT_EQ(state().languageCode(), language);
        ASSERT_NE(said.lastFocus(), nullptr);
        EXPECT_EQ(said.lastFocus()->object, unchosen);
        EXPECT_EQ(said.lastFocus()->role, QAccessible::RadioButton);
        EXPECT_FALSE(said.lastFocus()->state.checked);
        QTest::keyClick(unchosen, Qt::Key_Left);
        EXPECT_EQ(QApplication::focusWidget(), chosen);
        EXPECT_TRUE(said.lastFocus()->state.checked);
        // Down moves like Right: from the chosen choice to the other.
        QTest::keyClick(chosen, Qt::Key_Down);
        EXPECT_EQ(QApplication::focusWidget(), unchosen);

        // Tab leaves the switch from either choice, within the sheet.
        QTest::keyClick(unchosen, Qt::Key_Tab);
        // Tab from the unchosen choice leaves the switch, yet focus stays inside the sheet.
        QWidget* after = QApplication::focusWidget();
        EXPECT_NE(after, chosen);
        EXPECT_NE(after, unchosen);
        EXPECT_TRUE(sheet->isAncestorOf(after));
        EXPECT_EQ(state().languageCode(), language);

        // Space on the other choice switches.
        unchosen->setFocus(Qt::TabFocusReason);
        // Only Space on a choice switches the language; the arrows above changed nothing.
        QTest::keyClick(unchosen, Qt::Key_Space);
        EXPECT_EQ(state().languageCode(), other);
        // OK closes the sheet so the next language's round opens one anew.
        sheet->okButton()->click();
        settle();
    }
}

TEST_F(SettingsSheetTest, TheCategoriesMoveWithTheArrowsAndAPageIsReadWhenChosen)
{
    for (const char* language : {"en", "zh"}) {
        SCOPED_TRACE(language);
        state().setLanguageCode(language);
        SettingsSheet* sheet = open();
        ASSERT_NE(sheet, nullptr);
        AccessibleEventLog said;
        const std::vector<SettingsSideItem*>& items = sheet->sideItems();
        // One stop of Tab among them: the chosen one.
        for (const SettingsSideItem* item : items) {
            // The mask counts a policy such as StrongFocus, which includes TabFocus, as a Tab
            // stop; only the chosen item may have one.
            EXPECT_EQ((item->focusPolicy() & Qt::TabFocus) == Qt::TabFocus, item->isChosen());
        }
        items.front()->setFocus(Qt::TabFocusReason);
        // Each Down chooses the next page and moves focus with it; page number and item index stay
        // equal, from 1 up to the last page.
        for (int step = 1; step < SettingsSheet::pageCount; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            EXPECT_EQ(static_cast<int>(sheet->currentPage()), step);
            EXPECT_EQ(QApplication::focusWidget(), items[static_cast<std::size_t>(step)]);
        }
        EXPECT_EQ(sheet->currentPage(), SettingsSheet::Page::about);
        // Down on the last page neither wraps nor moves.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        EXPECT_EQ(sheet->currentPage(), SettingsSheet::Page::about) << "the last stays";

        // About's texts come with its category, as a reader speaks it on arriving there.
        const AccessibleEventLog::Entry* arrived = said.lastFocus();
        ASSERT_NE(arrived, nullptr);
        EXPECT_EQ(arrived->object, items.back());
        EXPECT_EQ(arrived->role, QAccessible::PageTab);
        EXPECT_EQ(arrived->name, L10n::t(QStringLiteral("settings_about")));
        EXPECT_TRUE(arrived->state.selected);
        EXPECT_TRUE(arrived->description.contains(productName())) << arrived->description.toStdString();
        EXPECT_TRUE(arrived->description.contains(L10n::t(QStringLiteral("about_tagline"))));
        // The first category carries no description of its own.
        EXPECT_TRUE(items.front()->accessibleDescription().isEmpty());

        // Up from About chooses Advanced, whose description carries its hint as About's carried
        // its texts.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        EXPECT_EQ(sheet->currentPage(), SettingsSheet::Page::advanced);
        EXPECT_TRUE(said.lastFocus()->description.contains(L10n::t(QStringLiteral("config_transfer_hint"))));
        sheet->okButton()->click();
        settle();
    }
}

TEST_F(SettingsSheetTest, SteppersSnapAndStoreWhatTheyShow)
{
    change([](AppConfig& config) {
        // 100.5 MiB is not a whole MB, so the stepper shows 100.
        config.previewSizeLimitBytes = 100 * kMiB + kMiB / 2;  // not whole: shown rounded down
        // 12 is not a multiple of 5, the step the stored values keep to.
        config.multipartPartSizeMB = 12;                        // off the grid
    });
    SettingsSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    // The third category holds both steppers.
    sheet->sideItems()[2]->click();
    QSpinBox* preview = sheet->previewStepper();
    QSpinBox* part = sheet->partStepper();
    ASSERT_TRUE(preview->isVisibleTo(sheet));
    EXPECT_EQ(preview->value(), 100);
    EXPECT_EQ(preview->text(), QStringLiteral("100 MB"));
    EXPECT_EQ(part->value(), 12);
    saveGrab(window(), QStringLiteral("en"));

    // One step up from 12 gives 17, which is rounded down to a multiple of 5, so 15 is stored and
    // shown.
    part->stepUp();
    EXPECT_EQ(state().config().multipartPartSizeMB, 15) << "12 + 5 is 17, stored on the grid";
    EXPECT_EQ(part->value(), 15);
    EXPECT_EQ(part->text(), QStringLiteral("15 MB"));

    struct PartCase {
        int value;
        std::int64_t stored;
    };
    // Each value is stored rounded down to a multiple of 5: 1024 gives 1020, 14 gives 10, 10
    // stays, 33 gives 30. The stepper then shows what was stored.
    for (const PartCase c : {PartCase{1024, 1020}, PartCase{14, 10}, PartCase{10, 10}, PartCase{33, 30}}) {
        part->setValue(c.value);
        EXPECT_EQ(state().config().multipartPartSizeMB, c.stored) << c.value;
        EXPECT_EQ(part->value(), c.stored) << c.value;
    }
    // The file holds the last value set, 33 stored as 30.
    EXPECT_EQ(stored().multipartPartSizeMB, 30);

    struct PreviewCase {
        int value;
        std::int64_t bytes;
    };
    // MB become bytes: 2048 × 1048576 = 2147483648, past the 32-bit int range, hence 64-bit bytes;
    // 1 gives kMiB; 110 gives 110 × kMiB.
    for (const PreviewCase c : {PreviewCase{2048, 2147483648LL}, PreviewCase{1, kMiB}, PreviewCase{110, 110 * kMiB}}) {
        preview->setValue(c.value);
        EXPECT_EQ(state().config().previewSizeLimitBytes, c.bytes) << c.value;
    }
    EXPECT_EQ(stored().previewSizeLimitBytes, 110 * kMiB);

    // The steppers outlive a trip to another page.
    sheet->sideItems()[0]->click();
    sheet->sideItems()[2]->click();
    // Going back to the page reuses the same stepper objects, with their values, and does not
    // rebuild them.
    EXPECT_EQ(sheet->partStepper(), part);
    EXPECT_EQ(part->value(), 30);
    EXPECT_EQ(preview->value(), 110);
}

TEST_F(SettingsSheetTest, AccountsPageListsEveryAccount)
{
    SettingsSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    sheet->sideItems()[1]->click();
    // With no profiles the page lists no rows but still offers the add button.
    EXPECT_TRUE(accountRows(sheet).empty());
    EXPECT_NE(sheet->page()->findChild<QPushButton*>(QStringLiteral("addAccount")), nullptr);

    change([](AppConfig& config) {
        config.profiles = {makeProfile("Work", "https://s3.example.com", "r1", "AK1", {"a", "b"}),
                           makeProfile("Lab", "http://10.0.0.5:9000", "us-east-1", "AK2", {})};
    });
    QWidget* before = sheet->page();
    sheet->sideItems()[1]->click();
    // The config change alone does not refresh the shown page; choosing the page again builds it
    // anew.
    EXPECT_NE(sheet->page(), before) << "choosing the page again builds it anew";
    const std::vector<QWidget*> rows = accountRows(sheet);
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rowText(rows[0], "name"), QStringLiteral("Work"));
    // The detail joins host, region and bucket count with middle dots; the scheme is dropped from
    // the endpoint.
    EXPECT_EQ(rowText(rows[0], "detail"), QStringLiteral("s3.example.com \u00B7 r1 \u00B7 2 buckets"));
    EXPECT_EQ(rowText(rows[1], "detail"), QStringLiteral("10.0.0.5 \u00B7 us-east-1 \u00B7 0 buckets"));
    saveGrab(window(), QStringLiteral("en"));
    sheet->okButton()->click();
    settle();

    // The translations are switched directly, not through the state, before the sheet is opened
    // again.
    L10n::setLanguageCode(QStringLiteral("zh"));
    sheet = open();
    ASSERT_NE(sheet, nullptr);
    sheet->sideItems()[1]->click();
    EXPECT_EQ(rowText(accountRows(sheet)[0], "detail"), QString::fromUtf8("s3.example.com \u00B7 r1 \u00B7 2 个桶"));
    saveGrab(window(), QStringLiteral("zh"));
}

// Delete asks first; confirmed, the account leaves the configuration and the
// keyring, and the page is built again without it.
TEST_F(SettingsSheetTest, DeletingAnAccountAsksAndRemovesItsSecret)
{
    const StorageProfile work = makeProfile("Work", "https://s3.example.com", "r1", "AK1", {"a"});
    const StorageProfile lab = makeProfile("Lab", "https://s3.example.org", "r1", "AK2", {"b"});
    change([&](AppConfig& config) { config.profiles = {work, lab}; });
    // The keyring account is derived from the profile's endpoint, region and access key, and a
    // secret is saved under it so its removal can be checked.
    const std::string account = KeychainSecretStore::accountSecretAccount(work.endpoint, work.region, work.accessKeyID);
    m_secretStore.save("secret", account);

    SettingsSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    sheet->sideItems()[1]->click();

    // The first question is answered no: the profile, its row and its secret must all stay.
    m_ui.alertAnswers = {false};
    accountRows(sheet)[0]->findChild<QPushButton*>(QStringLiteral("delete"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_ui.alertsShown.size() == 1; }, 5000));
    settle();
    EXPECT_EQ(m_ui.alertsShown.front().message, QStringLiteral("Delete this account?"));
    EXPECT_EQ(m_ui.alertsShown.front().confirmButton, QStringLiteral("Delete"));
    EXPECT_EQ(m_ui.alertsShown.front().named.names, QStringList{QStringLiteral("Work")});
    EXPECT_TRUE(m_ui.alertsShown.front().destructive);
    EXPECT_EQ(state().config().profiles.size(), 2U);
    EXPECT_EQ(accountRows(sheet).size(), 2U);

    // Now answered yes; the removal is waited for, since it does not happen inside the click.
    m_ui.alertAnswers = {true};
    accountRows(sheet)[0]->findChild<QPushButton*>(QStringLiteral("delete"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().config().profiles.size() == 1; }, 5000));
    EXPECT_EQ(state().config().profiles.front().id, lab.id);
    EXPECT_EQ(stored().profiles.size(), 1U);
    const std::vector<QWidget*> rows = accountRows(sheet);
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rowText(rows[0], "name"), QStringLiteral("Lab"));
    // The secret leaves the keyring later than the config, hence its own, longer wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_secretStore.secret(account).has_value(); }, 10000));
    // Deleting an account leaves the settings open.
    EXPECT_TRUE(state().showingAppSettings());
}

// The import's question is the window's own, a sheet over the settings: Return and
// Escape keep the configuration; only its red Import, moved to, replaces it.
TEST_F(SettingsSheetTest, ReturnOnTheImportQuestionKeepsTheConfiguration)
{
    const StorageProfile work = makeProfile("Work", "https://s3.example.com", "r1", "AK1", {"a"});
    change([&](AppConfig& config) { config.profiles = {work}; });
    const std::filesystem::path file(m_folder.filePath(QStringLiteral("team.json")).toStdString());
    // A config file with one profile, "Team", to be offered to the import.
    std::ofstream(file) << R"({"schemaVersion": 2, "languageCode": "en", "profiles": [{
        "id": "4C3B4E4A-7D1F-4E0B-9A62-1F5E2D8C7A10", "name": "Team", "endpoint": "https://minio.example.com",
        "region": "us-east-1", "accessKeyID": "AK-TEAM", "bucketNames": ["team-files"]}]})";
    // Makes the import's question show as a sheet in the window rather than through the fixture's
    // answers.
    askInSheets();
    SettingsSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    // The fourth category holds the import button.
    sheet->sideItems()[3]->click();

    // Each way names keys to press and whether they confirm the import.
    for (const KeyAnswer& way : destructiveKeyAnswers()) {
        SCOPED_TRACE(way.name);
        // One file choice is queued for each click of Import, as each round asks for a file again.
        m_ui.fileChoices.push_back({file});
        sheet->page()->findChild<QPushButton*>(QStringLiteral("import"))->click();
        AlertSheet* question = nullptr;
        // Assigned inside the wait, so `question` is the sheet found when the wait ends.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (question = window()->findChild<AlertSheet*>()) != nullptr; }, 5000));
        EXPECT_FALSE(question->isWindow());
        EXPECT_EQ(question->titleLabel()->text(), L10n::t(QStringLiteral("import_confirm_title")));
        EXPECT_TRUE(question->confirmButton()->property(TarnStyle::destructiveProperty).toBool());
        // Focus starts on Cancel, so a plain Return cancels.
        ASSERT_EQ(QApplication::focusWidget(), question->cancelButton());
        if (way.confirms) {
            saveGrab(window());
        }
        pressEach(way.keys);
        if (!way.confirms) {
            settle();
            EXPECT_EQ(window()->findChild<AlertSheet*>(), nullptr);
            ASSERT_EQ(state().config().profiles.size(), 1U);
            EXPECT_EQ(state().config().profiles.front().id, work.id);
            // Nothing was written either: an import keeps the file it replaces first.
            EXPECT_FALSE(std::filesystem::exists(m_configStore.configURL().string() + ".before-import.bak"));
            EXPECT_EQ(presenter().sheet(SheetKind::appSettings), sheet);
        }
    }
    // The final wait needs one of the ways to have confirmed: its import replaces the profiles
    // with Team.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().config().profiles.front().name == "Team"; }, 5000));
}

TEST_F(SettingsSheetTest, EditAndAddHandOverToTheAccountSheet)
{
    const StorageProfile work = makeProfile("Work", "https://s3.example.com", "r1", "AK1", {"a"});
    change([&](AppConfig& config) { config.profiles = {work}; });
    SettingsSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    sheet->sideItems()[1]->click();
    accountRows(sheet)[0]->findChild<QPushButton*>(QStringLiteral("edit"))->click();
    // Edit closes the settings at once.
    EXPECT_FALSE(state().showingAppSettings());
    EXPECT_FALSE(state().showingAddBucketEditor()) << "not while the settings close";
    // The account sheet appears only on a later turn, once the settings are gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter().sheet(SheetKind::addBucket) != nullptr; }, 5000));
    auto* editor = qobject_cast<AddBucketSheet*>(presenter().sheet(SheetKind::addBucket));
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isEditing());
    EXPECT_EQ(editor->profileField()->text(), QStringLiteral("Work"));
    EXPECT_EQ(presenter().sheet(SheetKind::appSettings), nullptr);
    editor->cancelButton()->click();
    settle();

    // Opened again, Add hands over to the same account sheet, but not editing any profile.
    sheet = open();
    ASSERT_NE(sheet, nullptr);
    sheet->sideItems()[1]->click();
    sheet->page()->findChild<QPushButton*>(QStringLiteral("addAccount"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter().sheet(SheetKind::addBucket) != nullptr; }, 5000));
    editor = qobject_cast<AddBucketSheet*>(presenter().sheet(SheetKind::addBucket));
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->isEditing());
}

TEST_F(SettingsSheetTest, AdvancedPageSwitchesLoggingAndOpensTheHistory)
{
    SettingsSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    sheet->sideItems()[3]->click();
    auto* debug = sheet->page()->findChild<QCheckBox*>(QStringLiteral("debugLogging"));
    ASSERT_NE(debug, nullptr);
    EXPECT_FALSE(debug->isChecked());
    saveGrab(window());
    // Each click is stored at once, not only when the sheet closes.
    debug->click();
    EXPECT_TRUE(state().config().debugLogging);
    EXPECT_TRUE(stored().debugLogging);
    debug->click();
    EXPECT_FALSE(stored().debugLogging);

    // One history entry, so the history sheet has exactly one row to show.
    state().recordHistory(QStringLiteral("Upload"), QStringLiteral("a.txt"), "media", true);
    sheet->page()->findChild<QPushButton*>(QStringLiteral("history"))->click();
    EXPECT_FALSE(state().showingAppSettings());
    // The config, with its history, is written before the history sheet opens.
    EXPECT_EQ(stored().history.size(), 1U) << "written before the history opens";
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter().sheet(SheetKind::history) != nullptr; }, 5000));
    EXPECT_EQ(qobject_cast<HistorySheet*>(presenter().sheet(SheetKind::history))->rows().size(), 1U);
}

TEST_F(SettingsSheetTest, AboutPageLinksToTheSiteOnlyWhenOneIsSet)
{
    for (const char* language : {"en", "zh"}) {
        L10n::setLanguageCode(QString::fromLatin1(language));
        SettingsSheet* sheet = open();
        ASSERT_NE(sheet, nullptr);
        sheet->sideItems()[4]->click();
        auto* website = sheet->page()->findChild<QPushButton*>(QStringLiteral("website"));
        // The website button exists just when a site address is set.
        EXPECT_EQ(website != nullptr, !MakerSite::url().isEmpty());
        if (website != nullptr) {
            website->click();
            EXPECT_THAT(m_ui.openedUrls, ElementsAre(MakerSite::url()));
            m_ui.openedUrls.clear();
        }
        saveGrab(window(), QString::fromLatin1(language));
        sheet->okButton()->click();
        settle();
        EXPECT_FALSE(state().showingAppSettings());
    }
}

// About names the program as the desktop and the window do, and the version it was
// built as.
TEST_F(SettingsSheetTest, AboutNamesTheProgramAndTheVersionItWasBuiltAs)
{
    for (const char* language : {"en", "zh"}) {
        SCOPED_TRACE(language);
        L10n::setLanguageCode(QString::fromLatin1(language));
        SettingsSheet* sheet = open();
        ASSERT_NE(sheet, nullptr);
        sheet->sideItems()[4]->click();
        settle();
        QStringList texts;
        // Every label on the About page, gathered so the failure message can show them all.
        for (const QLabel* label : sheet->page()->findChildren<QLabel*>()) {
            texts.append(label->text());
        }
        EXPECT_TRUE(texts.contains(QStringLiteral("Tarn Manager"))) << texts.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(texts.contains(L10n::t(QStringLiteral("about_version"), QStringLiteral(TARN_PROJECT_VERSION))))
            << texts.join(QLatin1Char('|')).toStdString();
        // The version the About page shows is the one productVersion reports.
        EXPECT_EQ(productVersion(), QStringLiteral(TARN_PROJECT_VERSION));
        sheet->okButton()->click();
        settle();
    }
}

// In the program, the language button belongs to the window content that the change
// rebuilds: the rebuild waits for a later turn, and the settings of the new content
// open again on the page the old ones showed.
class SettingsLanguageTest : public WindowFixture {};

TEST_F(SettingsLanguageTest, ChoosingALanguageRebuildsTheWindowAfterTheClick)
{
    AppDelegate& delegate = launch();
    delegate.state().setShowingAppSettings(true);
    test::settle();
    // Held by QPointer so its deletion can be seen later.
    QPointer<SettingsSheet> sheet = delegate.window()->findChild<SettingsSheet*>();
    ASSERT_FALSE(sheet.isNull());
    const std::string before = delegate.state().languageCode();
    const char* other = before == "en" ? "zh" : "en";
    QPointer<QPushButton> button = sheet->page()->findChild<QPushButton*>(QString::fromLatin1(other));
    ASSERT_FALSE(button.isNull());
    button->click();
    // The old content's button survives its own click: the rebuild does not run inside it.
    EXPECT_FALSE(button.isNull()) << "nothing is deleted inside the click";
    EXPECT_EQ(delegate.state().languageCode(), other);
    // Two settles give the deferred rebuild its later turn.
    test::settle();
    test::settle();
    // The old sheet went with the old content.
    EXPECT_TRUE(sheet.isNull());
    // The settings of the rebuilt content, in the new language, on the same page.
    EXPECT_TRUE(delegate.state().showingAppSettings());
    ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.window()->findChild<SettingsSheet*>() != nullptr; }, 5000));
    QPointer<SettingsSheet> reopened = delegate.window()->findChild<SettingsSheet*>();
    // It was on the first page when the language changed, so the new sheet opens there.
    EXPECT_EQ(reopened->currentPage(), SettingsSheet::Page::general);
    test::saveGrab(delegate.window(), QString::fromLatin1(other));

    // Switched while another page shows, that page.
    reopened->sideItems()[3]->click();
    // Switched through the state directly, while the fourth category is chosen.
    delegate.state().setLanguageCode(before);
    test::settle();
    test::settle();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return reopened.isNull() && delegate.window()->findChild<SettingsSheet*>() != nullptr; }, 5000));
    // The rebuilt sheet opens on the page the old one showed, here Advanced.
    EXPECT_EQ(delegate.window()->findChild<SettingsSheet*>()->currentPage(), SettingsSheet::Page::advanced);
    test::saveGrab(delegate.window(), QString::fromStdString(before));
}

TEST_F(SettingsLanguageTest, AfterASwitchTheKeysStayOnTheSwitchAndEscapeGoesBackWhereTheUserWas)
{
    AppDelegate& delegate = launch();
    // The window is made active so that focus changes below take effect.
    QApplication::setActiveWindow(delegate.window());
    // Two rounds: one to the other language and one back.
    for (int round = 0; round < 2; ++round) {
        const std::string before = delegate.state().languageCode();
        const char* other = before == "en" ? "zh" : "en";
        SCOPED_TRACE(other);
        // The user was on the file table when the settings opened.
        auto* table = delegate.window()->findChild<ObjectTableView*>();
        ASSERT_NE(table, nullptr);
        table->setFocus(Qt::TabFocusReason);
        delegate.state().setShowingAppSettings(true);
        test::settle();
        QPointer<SettingsSheet> sheet = delegate.window()->findChild<SettingsSheet*>();
        ASSERT_FALSE(sheet.isNull());
        // With the settings open, one thing has the keys, to a reader as well.
        const QStringList focused = AccessibleTree::focused(delegate.window());
        // Exactly one focused object across the window's accessible tree.
        EXPECT_EQ(focused.size(), 1) << focused.join(QStringLiteral(" | ")).toStdString();

        // Puts the keys on the chosen language; Right then Space switches to the other.
        sheet->focusChosenLanguage();
        QWidget* chosen = QApplication::focusWidget();
        ASSERT_NE(chosen, nullptr);
        QTest::keyClick(chosen, Qt::Key_Right);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        EXPECT_EQ(delegate.state().languageCode(), other);
        // Waits for the old sheet to be deleted and the rebuilt one to appear.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return sheet.isNull() && delegate.window()->findChild<SettingsSheet*>() != nullptr;
        }, 5000));
        test::settle();

        // The rebuilt settings have the keys on the chosen language, the new one.
        auto* now = qobject_cast<QPushButton*>(QApplication::focusWidget());
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->objectName(), QString::fromLatin1(other));
        EXPECT_TRUE(now->isChecked());
        EXPECT_TRUE(delegate.window()->findChild<SettingsSheet*>()->isAncestorOf(now));

        // Escape closes them, and the keys are back on the (rebuilt) table.
        QTest::keyClick(now, Qt::Key_Escape);
        test::settle();
        EXPECT_FALSE(delegate.state().showingAppSettings());
        auto* rebuiltTable = delegate.window()->findChild<ObjectTableView*>();
        ASSERT_NE(rebuiltTable, nullptr);
        // The table too was rebuilt: a new object, and yet it gets the keys back.
        EXPECT_NE(rebuiltTable, table);
        EXPECT_EQ(QApplication::focusWidget(), rebuiltTable);
    }
}

}  // namespace
}  // namespace tarn::test
