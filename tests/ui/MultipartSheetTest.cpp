/*
 * Tests the sheet that lists unfinished multipart uploads, driving it through the app state and
 * the sheet presenter of the shared fixture. The fixture registers a factory whose operations only
 * count reloads and page requests and record each abort, so a test checks what the sheet handed
 * out without any bucket. Each test fills the state's upload list through the test-access helper,
 * opens the sheet by raising the temp-files flag and settling, then acts on widgets and reads back
 * rows, labels, button states and the alerts recorded in m_ui. Answers to abort questions come
 * from m_ui.alertAnswers, queued before the click that raises the question.
 */
#include "ui/SheetFixture.h"
#include "ui/UiTestSupport.h"

#include "app/AppStateTestAccess.h"
#include "app/text/L10n.h"
#include "ui/sheets/AlertSheet.h"
#include "ui/sheets/MultipartSheet.h"
#include "ui/theme/TarnStyle.h"
#include "ui/views/SkeletonListView.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

namespace tarn::test {
namespace {

// Builds one listed upload; when dated, initiated is a fixed local time of 9 Mar 2024 09:41, which
// the date column shows as "Mar 9, 2024 09:41", and when not, initiated keeps its default, which
// the column shows as a dash.
MultipartUpload upload(std::string key, std::string uploadId, bool dated = true)
{
    MultipartUpload result;
    result.key = std::move(key);
    result.uploadId = std::move(uploadId);
    if (dated) {
        result.initiated = TimePoint(std::chrono::milliseconds(QDateTime(QDate(2024, 3, 9), QTime(9, 41)).toMSecsSinceEpoch()));
    }
    return result;
}

// The upload IDs of a selection (the uploads here have IDs of their own).
KeySet idsOf(const UploadSelection& selection)
{
    // A set, so the order the sheet handed uploads over does not matter when comparing.
    KeySet ids;
    for (const UploadIdentity& upload : selection) {
        ids.insert(upload.uploadId);
    }
    return ids;
}

// Opens a multipart sheet over the fixture's presenter and records every operation it calls, so
// tests compare these counters and lists after acting on the sheet.
class MultipartSheetTest : public SheetFixture {
protected:
    MultipartSheetTest()
    {
        makePresenter();
        // The factory is what the presenter uses to build the sheet when the state asks for it;
        // abortSelected takes no argument, so the recording reads the state's selected IDs at the
        // moment the sheet calls it.
        presenter().setFactory(SheetKind::multipart, [this](SheetPresenter& presenter, std::function<void()> close) {
            MultipartSheet::Operations operations;
            operations.reload = [this] { ++m_reloads; };
            operations.loadMore = [this] { ++m_pagesAsked; };
            operations.abortSelected = [this] { m_abortedSelection.push_back(state().selectedUploadIDs()); };
            operations.abort = [this](std::vector<MultipartUpload> uploads) { m_abortedAll.push_back(uploads); };
            return new MultipartSheet(presenter.state(), std::move(close), operations);
        });
    }

    // The list goes in before the flag, so the sheet opens with its rows already there; the cast
    // yields nullptr when no multipart sheet is shown, which is why every test asserts on the
    // result.
    MultipartSheet* open(std::vector<MultipartUpload> uploads, bool loading = false)
    {
        AppStateTestAccess::showMultipartUploads(state(), std::move(uploads), loading);
        state().setShowingTempFiles(true);
        settle();
        return qobject_cast<MultipartSheet*>(presenter().sheet(SheetKind::multipart));
    }

    // Rows 0, 1 and 2 carry IDs u-0, u-1 and u-2; the middle one is undated, to check the dash in
    // the date column.
    std::vector<MultipartUpload> three() const
    {
        return {upload("videos/trip-2024.mov", "u-0"), upload("backups/db.tar.zst", "u-1", false),
                upload("raw/DSC_0001.ARW", "u-2")};
    }

    // Presses Abort and says yes to its question.
    void abortChosen(MultipartSheet* sheet)
    {
        // The answer must be queued before the click; the wait allows up to five seconds for the
        // answer to be applied and the question flag to clear after click returns.
        m_ui.alertAnswers.push_back(true);
        sheet->abortButton()->click();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !state().showingAbortConfirm(); }, 5000));
    }

    // Counters and lists the recorded operations write to; each test starts from a fresh fixture,
    // so they start at zero and empty.
    int m_reloads = 0;
    int m_pagesAsked = 0;
    std::vector<UploadSelection> m_abortedSelection;
    std::vector<std::vector<MultipartUpload>> m_abortedAll;
};

TEST_F(MultipartSheetTest, RowsAndCountFollowTheStateList)
{
    // Empty and still loading: no rows, the skeleton placeholder shows, and the count reads as
    // loading rather than as zero uploads.
    MultipartSheet* sheet = open({}, true);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->table()->rowCount(), 0);
    EXPECT_TRUE(sheet->placeholder()->isVisible()) << "bars while the first page loads";
    EXPECT_EQ(sheet->countLabel()->text(), QStringLiteral("Loading…"));

    // No settle here: the sheet updates as soon as the state's list changes.
    AppStateTestAccess::showMultipartUploads(state(), three(), false);
    EXPECT_FALSE(sheet->placeholder()->isVisible());
    ASSERT_EQ(sheet->table()->rowCount(), 3);
    EXPECT_EQ(sheet->table()->item(0, 0)->text(), QStringLiteral("videos/trip-2024.mov"));
    // Column 1 holds the start time; row 1 is the undated upload, shown as an em dash.
    EXPECT_EQ(sheet->table()->item(1, 1)->text(), QStringLiteral("\u2014"));
    EXPECT_EQ(sheet->table()->item(2, 1)->text(), QStringLiteral("Mar 9, 2024 09:41"));
    // The count label picks singular or plural, as 3 here and 1 below show.
    EXPECT_EQ(sheet->countLabel()->text(), QStringLiteral("3 uploads"));

    // An abort elsewhere shrinks the list: the sheet follows without being asked.
    AppStateTestAccess::showMultipartUploads(state(), {three()[1]}, false);
    EXPECT_EQ(sheet->table()->rowCount(), 1);
    EXPECT_EQ(sheet->countLabel()->text(), QStringLiteral("1 upload"));
    EXPECT_FALSE(sheet->emptyLabel()->isVisible());
    // Nothing left: the text stands in the middle of the table, and what would act
    // on a listed upload is disabled.
    AppStateTestAccess::showMultipartUploads(state(), {}, false);
    EXPECT_TRUE(sheet->emptyLabel()->isVisible());
    EXPECT_EQ(sheet->emptyLabel()->text(), QStringLiteral("No unfinished uploads"));
    // An empty list clears the count label instead of showing zero.
    EXPECT_TRUE(sheet->countLabel()->text().isEmpty());
    const QRect table(QPoint(0, 0), sheet->table()->size());
    const QRect empty = sheet->emptyLabel()->geometry();
    EXPECT_TRUE(table.contains(empty));
    // Centered within one pixel horizontally, and the label's own text is centered too.
    EXPECT_NEAR(empty.center().x(), table.center().x(), 1);
    EXPECT_TRUE(sheet->emptyLabel()->alignment().testFlag(Qt::AlignCenter));
    EXPECT_FALSE(sheet->abortButton()->isEnabled());
    EXPECT_FALSE(sheet->abortAllButton()->isEnabled());
    EXPECT_TRUE(sheet->refreshButton()->isEnabled());
    EXPECT_TRUE(sheet->closeButton()->isEnabled());
    EXPECT_FALSE(sheet->placeholder()->isVisible());

    // Refresh stays enabled on an empty list and calls the reload operation once per click.
    sheet->refreshButton()->click();
    EXPECT_EQ(m_reloads, 1);
}

TEST_F(MultipartSheetTest, TheNextPageIsAskedForOnlyNearTheEndOfTheList)
{
    // Sixty rows, more than the table shows at once, so its end starts out of view.
    std::vector<MultipartUpload> many;
    for (int i = 0; i < 60; ++i) {
        many.push_back(upload("parts/" + std::to_string(i) + ".bin", "u-" + std::to_string(i)));
    }
    MultipartSheet* sheet = open(many);
    ASSERT_NE(sheet, nullptr);
    settle();
    // With no further page in the state, nothing is asked for however the list is shown.
    EXPECT_EQ(m_pagesAsked, 0) << "no further page to ask for";

    AppStateTestAccess::setHasMoreUploads(state(), true);
    settle();
    EXPECT_EQ(m_pagesAsked, 0) << "the end of the list is not in view";
    // Reaching the bottom asks for the next page; at least once, since settling may let the sheet
    // ask again.
    sheet->table()->scrollToBottom();
    settle();
    EXPECT_GE(m_pagesAsked, 1);

    // A list that fits whole asks at once.
    const int asked = m_pagesAsked;
    // The more-pages flag is still set; three rows fit whole, so the end is in view and a page is
    // asked for without scrolling.
    AppStateTestAccess::showMultipartUploads(state(), three(), false);
    settle();
    EXPECT_GT(m_pagesAsked, asked);
}

TEST_F(MultipartSheetTest, AbortSelectedHandsExactlyTheChosenUploadsToTheState)
{
    MultipartSheet* sheet = open(three());
    ASSERT_NE(sheet, nullptr);
    // Nothing chosen: the button cannot act, and the command (Return on it) beeps.
    EXPECT_FALSE(sheet->abortButton()->isEnabled());
    EXPECT_TRUE(sheet->abortAllButton()->isEnabled());
    // Calling the command directly with nothing chosen beeps once and calls no operation.
    sheet->abortSelected();
    EXPECT_EQ(m_ui.beeps, 1) << "nothing chosen";
    EXPECT_TRUE(m_abortedSelection.empty());

    QItemSelectionModel* selection = sheet->table()->selectionModel();
    const auto rows = QItemSelectionModel::Select | QItemSelectionModel::Rows;
    // Rows 2 then 0 are chosen; the question below still names them in list order, row 0 first.
    selection->select(sheet->table()->model()->index(2, 0), rows);
    EXPECT_TRUE(sheet->abortButton()->isEnabled());
    selection->select(sheet->table()->model()->index(0, 0), rows);

    // Their parts go for good: it asks first, naming them, and no is no.
    m_ui.alertAnswers.push_back(false);
    sheet->abortButton()->click();
    EXPECT_TRUE(state().showingAbortConfirm());
    // While the question is up, Abort is disabled so a second question cannot stack.
    EXPECT_FALSE(sheet->abortButton()->isEnabled()) << "one question at a time";
    ASSERT_EQ(m_ui.alertsShown.size(), 1U);
    const UiServices::Alert& question = m_ui.alertsShown.back();
    EXPECT_EQ(question.message, QStringLiteral("Abort the selected unfinished uploads?"));
    EXPECT_EQ(question.informativeText,
              QStringLiteral("Their uploaded parts are deleted from the bucket, and the uploads cannot be resumed."));
    EXPECT_EQ(question.confirmButton, QStringLiteral("Abort"));
    EXPECT_TRUE(question.destructive);
    EXPECT_EQ(question.named.names, (QStringList{"videos/trip-2024.mov", "raw/DSC_0001.ARW"}));
    // Once the declined question clears, nothing has been aborted.
    QTRY_VERIFY(!state().showingAbortConfirm());
    EXPECT_TRUE(m_abortedSelection.empty());

    // The second try answers yes, and the recorded selection holds exactly u-0 and u-2.
    abortChosen(sheet);
    ASSERT_EQ(m_abortedSelection.size(), 1U);
    EXPECT_EQ(idsOf(m_abortedSelection.front()), (KeySet{"u-0", "u-2"}));
    EXPECT_TRUE(m_abortedAll.empty());

    // One upload reads as one.
    selection->clearSelection();
    selection->select(sheet->table()->model()->index(1, 0), rows);
    abortChosen(sheet);
    EXPECT_EQ(m_ui.alertsShown.back().message, QStringLiteral("Abort this unfinished upload?"));
    EXPECT_EQ(m_ui.alertsShown.back().named.names, QStringList{"backups/db.tar.zst"});
    EXPECT_EQ(idsOf(m_abortedSelection.back()), KeySet{"u-1"});
}

// Two uploads of one ID under different keys are two uploads: the chosen row stands
// for its key and its ID together, and Abort names and aborts that one alone.
TEST_F(MultipartSheetTest, AChosenRowStandsForItsKeyAndItsIDTogether)
{
    // Both uploads share the ID "same" under keys that differ only in an escaped space, so telling
    // them apart needs the key as well.
    MultipartSheet* sheet = open({upload("a b", "same"), upload("a%20b", "same")});
    ASSERT_NE(sheet, nullptr);
    sheet->table()->selectRow(1);
    settle();
    abortChosen(sheet);
    ASSERT_EQ(m_abortedSelection.size(), 1U);
    // The whole pair of key and ID is compared, not just the ID.
    EXPECT_EQ(m_abortedSelection.front(), (UploadSelection{{"a%20b", "same"}}));
    EXPECT_EQ(m_ui.alertsShown.back().named.names, QStringList{"a%20b"});
}

TEST_F(MultipartSheetTest, TabLeavesTheListWithoutChoosingAnotherUpload)
{
    MultipartSheet* sheet = open(three());
    ASSERT_NE(sheet, nullptr);
    // Focus arrives by Tab, then row 1 (u-1) is chosen.
    sheet->table()->setFocus(Qt::TabFocusReason);
    sheet->table()->selectRow(1);
    settle();
    ASSERT_TRUE(sheet->table()->hasFocus());

    // Tab goes on to the buttons; the chosen upload is still the one Abort aborts.
    QTest::keyClick(sheet->table(), Qt::Key_Tab);
    EXPECT_FALSE(sheet->table()->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), sheet->refreshButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(sheet->table()->hasFocus());
    abortChosen(sheet);
    ASSERT_EQ(m_abortedSelection.size(), 1U);
    EXPECT_EQ(idsOf(m_abortedSelection.front()), KeySet{"u-1"});
}

TEST_F(MultipartSheetTest, TheSelectionFollowsItsUploadsAcrossNewPagesAndReloads)
{
    MultipartSheet* sheet = open(three());
    ASSERT_NE(sheet, nullptr);
    QItemSelectionModel* selection = sheet->table()->selectionModel();
    const auto rows = QItemSelectionModel::Select | QItemSelectionModel::Rows;
    selection->select(sheet->table()->model()->index(1, 0), rows);
    selection->select(sheet->table()->model()->index(2, 0), rows);
    // Maps the selected rows through the state's current list, so it reports which uploads the
    // rows stand for after the list changes.
    const auto selectedIDs = [&] {
        KeySet ids;
        for (const QModelIndex& index : selection->selectedRows()) {
            ids.insert(state().multipartUploads()[static_cast<std::size_t>(index.row())].uploadId);
        }
        return ids;
    };

    // A further page arrives while the user scrolls: the chosen rows stay chosen.
    std::vector<MultipartUpload> longer = three();
    // A fourth upload appended as if a later page arrived.
    longer.push_back(upload("later/page-two.bin", "u-3"));
    AppStateTestAccess::showMultipartUploads(state(), longer, false);
    EXPECT_EQ(selectedIDs(), (KeySet{"u-1", "u-2"}));

    // A reload that lists the uploads in another order, one of them gone.
    AppStateTestAccess::showMultipartUploads(state(), {longer[3], longer[2], longer[0]}, false);
    EXPECT_EQ(selectedIDs(), KeySet{"u-2"});
    EXPECT_EQ(selection->selectedRows().size(), 1);
    abortChosen(sheet);
    ASSERT_EQ(m_abortedSelection.size(), 1U);
    EXPECT_EQ(idsOf(m_abortedSelection.front()), KeySet{"u-2"});
}

TEST_F(MultipartSheetTest, AbortAllAsksFirstAndAbortsTheListAsShown)
{
    MultipartSheet* sheet = open(three());
    ASSERT_NE(sheet, nullptr);
    // The first round declines and the second confirms; the second click in each round raises no
    // new alert, so the count grows by exactly one per round.
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        m_ui.alertAnswers.push_back(confirm);
        sheet->abortAllButton()->click();
        EXPECT_TRUE(state().showingAbortConfirm());
        sheet->abortAllButton()->click();  // one question at a time
        ASSERT_EQ(m_ui.alertsShown.size(), confirm ? 2U : 1U);
        QTRY_VERIFY(!state().showingAbortConfirm());
    }
    EXPECT_EQ(m_ui.alertsShown.back().message, QStringLiteral("Abort all unfinished uploads?"));
    EXPECT_EQ(m_ui.alertsShown.back().confirmButton, QStringLiteral("Abort All"));
    EXPECT_EQ(m_ui.alertsShown.back().named.names,
              (QStringList{"videos/trip-2024.mov", "backups/db.tar.zst", "raw/DSC_0001.ARW"}));
    // Only the confirmed round aborted, and it passed the whole list in the order shown.
    ASSERT_EQ(m_abortedAll.size(), 1U) << "declined aborts nothing";
    EXPECT_EQ(m_abortedAll.front(), three());

    // With nothing listed there is nothing to ask about.
    AppStateTestAccess::showMultipartUploads(state(), {}, false);
    sheet->abortAllButton()->click();
    EXPECT_EQ(m_ui.alertsShown.size(), 2U);
    EXPECT_FALSE(state().showingAbortConfirm());
}

// The question is the window's own, a sheet over the list: its red Abort All aborts
// only once the user moves to it; Return and Escape keep every upload.
TEST_F(MultipartSheetTest, ReturnOnTheAbortAllQuestionKeepsTheUploads)
{
    // Questions now appear as AlertSheet widgets inside the window, so keys are sent to real
    // buttons.
    askInSheets();
    MultipartSheet* sheet = open(three());
    ASSERT_NE(sheet, nullptr);
    // Each way is a key sequence and whether it should confirm; the list is cleared so each way is
    // judged alone.
    for (const KeyAnswer& way : destructiveKeyAnswers()) {
        SCOPED_TRACE(way.name);
        m_abortedAll.clear();
        sheet->abortAllButton()->click();
        auto* question = window()->findChild<AlertSheet*>();
        ASSERT_NE(question, nullptr);
        EXPECT_FALSE(question->isWindow());
        EXPECT_TRUE(question->confirmButton()->property(TarnStyle::destructiveProperty).toBool());
        EXPECT_EQ(question->confirmButton()->text(), L10n::t(QStringLiteral("abort_all")));
        // Focus starts on Cancel, which is why Return alone keeps every upload.
        ASSERT_EQ(QApplication::focusWidget(), question->cancelButton());
        if (way.confirms) {
            // A picture of the question is saved once, before a confirming way's keys are pressed.
            saveGrab(window());
        }
        pressEach(way.keys);
        QTRY_VERIFY(!state().showingAbortConfirm());
        settle();
        EXPECT_EQ(window()->findChild<AlertSheet*>(), nullptr);
        EXPECT_EQ(m_abortedAll.size(), way.confirms ? 1U : 0U);
        // The list's sheet is uncovered, with the keys again.
        EXPECT_EQ(presenter().sheet(SheetKind::multipart), sheet);
        // After the question goes, focus lands back inside the list's sheet.
        EXPECT_TRUE(sheet->isAncestorOf(QApplication::focusWidget()));
    }
}

// Keys are the bucket's words: the tooltip of a key cut at its column shows it as written.
TEST_F(MultipartSheetTest, AKeysTooltipShowsItAsWritten)
{
    // A key that reads as rich text; read back from the tooltip through a text document, it must
    // come out exactly as written, not as formatting.
    const std::string key = "<font size=6 color=red>videos/clip.mov</font>";
    MultipartSheet* sheet = open({upload(key, "u-0")});
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->table()->rowCount(), 1);
    QTextDocument shown;
    shown.setHtml(sheet->table()->item(0, 0)->toolTip());
    EXPECT_EQ(shown.toPlainText(), QString::fromStdString(key));
}

TEST_F(MultipartSheetTest, ReturnCloses)
{
    ASSERT_NE(open(three()), nullptr);
    // With no widget given, QTest sends the key to the focused widget, here inside the sheet.
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
    EXPECT_FALSE(state().showingTempFiles());
    settle();
    EXPECT_TRUE(presenter().shownSheets().empty());
}

TEST_F(MultipartSheetTest, LookOverTheDimmedWindow)
{
    // Both languages render each sheet state for pictures: a long key and a CJK key in the list,
    // then loading, then empty.
    const std::pair<QString, QLocale> languages[] = {{QStringLiteral("zh"), QLocale(QLocale::Chinese, QLocale::China)},
                                                     {QStringLiteral("en"), QLocale(QLocale::English, QLocale::UnitedStates)}};
    std::vector<MultipartUpload> uploads = three();
    uploads.push_back(upload("2024-summer/raw/DSC_0001-DSC_0999 exported for the family album final version.zip", "u-3"));
    uploads.push_back(upload("报告/第三季度/财务报表-最终版.xlsx", "u-4"));
    for (const auto& [code, locale] : languages) {
        L10n::setLanguageCode(code);
        QLocale::setDefault(locale);
        MultipartSheet* sheet = open(uploads);
        ASSERT_NE(sheet, nullptr);
        sheet->table()->setFocus();
        sheet->table()->selectRow(1);
        settle();
        saveGrab(window(), code);
        // Clearing the flag and settling closes the sheet before it is opened again with the next
        // state.
        state().setShowingTempFiles(false);
        settle();
        ASSERT_NE(open({}, true), nullptr);
        saveGrab(window(), code + QStringLiteral("-loading"));
        state().setShowingTempFiles(false);
        settle();
        ASSERT_NE(open({}), nullptr);
        saveGrab(window(), code + QStringLiteral("-empty"));
        state().setShowingTempFiles(false);
        settle();
    }
    // Puts back the process-wide default locale that the loop changed.
    QLocale::setDefault(QLocale::system());
}

}  // namespace
}  // namespace tarn::test
