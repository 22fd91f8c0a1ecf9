/*
 * Drives the upload conflict sheet through the app state. Each case parks an upload of two fresh
 * files into "docs/" with "docs/a.txt" listed as existing, raises the sheet by setting the state
 * flag, and answers it by button, key or a click on the dimmed area. The fixture swaps in an
 * upload runner that returns at once, so queued tasks stay in the transfer list and can be read
 * back. After an answer, the cases check that the parked upload and the flag are cleared at once,
 * then wait for the queued tasks, then settle so the presenter removes the sheet. Other cases
 * check the wording for one and for two conflicts in both languages, the button order, the
 * destructive mark and the sheet's width.
 */
#include "ui/SheetFixture.h"
#include "ui/UiTestSupport.h"

#include "app/AppStateTestAccess.h"
#include "app/text/L10n.h"
#include "app/transfers/TransferCenter.h"
#include "ui/inspector/MiddleElidedLabel.h"
#include "ui/sheets/NameList.h"
#include "ui/sheets/UploadConflictSheet.h"
#include "ui/theme/TarnStyle.h"
#include "ui/views/SheetOverlayView.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tarn::test {
namespace {

namespace fs = std::filesystem;

// A drop of two files into "docs/", where "a.txt" exists already. The queue only
// lists what reaches it: its uploads run nowhere.
class UploadConflictSheetTest : public SheetFixture {
protected:
    UploadConflictSheetTest()
    {
        // The presenter must exist before any case sets the showing flag, since parkAndOpen looks
        // the sheet up through it.
        makePresenter();
        // The two files sit in a "drop" folder under the fixture's folder, and each holds the five
        // bytes "hello".
        const fs::path drop = fs::path(m_folder.path().toStdString()) / "drop";
        fs::create_directories(drop);
        for (const char* name : {"a.txt", "b.txt"}) {
            QFile file(QString::fromStdString((drop / name).string()));
            // A failed open is a non-fatal failure. The path is still added, so the cases would
            // then park a file that may be missing.
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("hello");
            m_files.push_back(drop / name);
        }
        // Ignores its id, task and stop token and completes at once, so upload tasks are listed
        // but transfer nothing.
        const TransferCenter::Runner idle = [](Uuid, TransferTask, std::stop_token) -> QCoro::Task<> { co_return; };
        AppStateTestAccess::setRunner(state().transfers(), TransferKind::upload, idle);
    }

    UploadConflictSheet* parkAndOpen()
    {
        // Parks both files for "docs/" with "docs/a.txt" as the one existing key. The sheet is
        // only built once the flag is set and events settle.
        AppStateTestAccess::parkUpload(state(), m_files, "docs/", {"docs/a.txt"}, m_bucket);
        state().setShowingUploadConflict(true);
        settle();
        // qobject_cast gives null if no sheet of that kind is shown, or if it is of another class,
        // and each case asserts against that.
        return qobject_cast<UploadConflictSheet*>(presenter().sheet(SheetKind::uploadConflict));
    }

    // Every part of the parked upload must be cleared: files, directory, existing keys and bucket.
    void expectNothingParked()
    {
        EXPECT_TRUE(state().pendingUploadURLs().empty());
        EXPECT_TRUE(state().pendingUploadDirectory().empty());
        EXPECT_TRUE(state().pendingUploadExistingKeys().empty());
        EXPECT_EQ(state().pendingUploadBucketID(), std::nullopt);
    }

    // The queued uploads from `first` on, by file name, once `count` have arrived
    // (the files are looked at off the main thread first).
    std::map<std::string, TransferTask> queued(std::size_t first, std::size_t count)
    {
        const std::vector<TransferTask>& tasks = state().transfers().tasks();
        // Waits up to five seconds for first + count tasks. With 2 tasks before and 2 expected, it
        // waits until 4 are listed. A timeout is a non-fatal failure, and the map then holds
        // whatever arrived.
        EXPECT_TRUE(QTest::qWaitFor([&] { return tasks.size() >= first + count; }, 5000));
        std::map<std::string, TransferTask> byName;
        for (std::size_t i = first; i < tasks.size(); ++i) {
            // Keyed by title, which holds the file name. std::map keeps the names sorted, so they
            // compare directly with the sorted lists the cases expect. A later task with the same
            // title replaces the earlier one.
            byName[tasks[i].title] = tasks[i];
        }
        return byName;
    }

    std::vector<fs::path> m_files;
    Uuid m_bucket = Uuid::random();
};

TEST_F(UploadConflictSheetTest, EachChoiceQueuesTheParkedUploadWithItsMode)
{
    struct Choice {
        const char* name;
        UploadConflictMode mode;
        std::function<void(UploadConflictSheet&)> choose;
        std::vector<std::string> queuedFiles;
    };
    // Skip queues only the file without a conflict, "b.txt". Return answers with the default
    // button, Auto-rename, and like Replace it queues both files. A key click aimed at no widget
    // goes to the focused one.
    const Choice choices[] = {
        {"Skip", UploadConflictMode::skip, [](UploadConflictSheet& sheet) { sheet.skipButton()->click(); }, {"b.txt"}},
        {"Return", UploadConflictMode::rename,
         [](UploadConflictSheet&) { QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return); },
         {"a.txt", "b.txt"}},
        {"Replace", UploadConflictMode::replace, [](UploadConflictSheet& sheet) { sheet.replaceButton()->click(); },
         {"a.txt", "b.txt"}},
    };
    for (const Choice& choice : choices) {
        SCOPED_TRACE(choice.name);
        // Tasks from earlier choices stay in the list, so only those from this count on belong to
        // this choice.
        const std::size_t before = state().transfers().tasks().size();
        // A QPointer turns null once the sheet is deleted, which the end of the loop checks after
        // settling.
        QPointer<UploadConflictSheet> sheet = parkAndOpen();
        ASSERT_NE(sheet, nullptr);
        choice.choose(*sheet);
        // Forgotten and closing before the queue has the upload.
        expectNothingParked();
        EXPECT_FALSE(state().showingUploadConflict());

        // One task is expected per file name in queuedFiles: 1 for Skip and 2 otherwise.
        const std::map<std::string, TransferTask> tasks = queued(before, choice.queuedFiles.size());
        std::vector<std::string> names;
        for (const auto& [name, task] : tasks) {
            names.push_back(name);
            const UploadSpec* upload = task.spec.upload();
            ASSERT_NE(upload, nullptr);
            EXPECT_EQ(upload->directory, "docs/");
            EXPECT_EQ(upload->conflictMode, choice.mode);
            // The task must carry the bucket the upload was parked for, not only the directory.
            EXPECT_EQ(task.bucketID, m_bucket);
        }
        EXPECT_EQ(names, choice.queuedFiles);
        if (choice.mode == UploadConflictMode::rename) {
            // The parked existing keys travel with the upload: the rename must avoid them.
            EXPECT_TRUE(tasks.at("a.txt").knownExistingKeys.contains("docs/a.txt"));
        }
        // Settling lets the presenter delete the closed sheet. The next round parks again and
        // opens a fresh one.
        settle();
        EXPECT_EQ(sheet, nullptr);
        EXPECT_TRUE(presenter().shownSheets().empty());
    }
}

TEST_F(UploadConflictSheetTest, CancelEscapeAndTheDimmedAreaQueueNothing)
{
    struct Way {
        const char* name;
        std::function<void(SheetPresenter&, UploadConflictSheet&)> close;
    };
    // Each way must close the sheet, clear the parked upload and queue nothing at all.
    const Way ways[] = {
        {"Cancel", [](SheetPresenter&, UploadConflictSheet& sheet) { sheet.cancelButton()->click(); }},
        {"Escape", [](SheetPresenter&, UploadConflictSheet&) { QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Escape); }},
        // Return and Enter press the button the keyboard is on, not the default one.
        {"Return on Cancel",
         [](SheetPresenter&, UploadConflictSheet& sheet) {
             // Tab focus puts the keyboard on Cancel, so Return is meant for Cancel rather than
             // the default Auto-rename.
             sheet.cancelButton()->setFocus(Qt::TabFocusReason);
             QTest::keyClick(sheet.cancelButton(), Qt::Key_Return);
         }},
        {"Enter on Cancel",
         [](SheetPresenter&, UploadConflictSheet& sheet) {
             sheet.cancelButton()->setFocus(Qt::TabFocusReason);
             // Keypad Enter is sent with KeypadModifier, as a real keypad key carries it.
             QTest::keyClick(sheet.cancelButton(), Qt::Key_Enter, Qt::KeypadModifier);
         }},
        {"dimmed area",
         [](SheetPresenter& presenter, UploadConflictSheet&) {
             // The point (10, 10) sits near the overlay's corner, outside the sheet, on the dimmed
             // area around it.
             QTest::mouseClick(presenter.overlay(SheetKind::uploadConflict), Qt::LeftButton, {}, QPoint(10, 10));
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        UploadConflictSheet* sheet = parkAndOpen();
        ASSERT_NE(sheet, nullptr);
        way.close(presenter(), *sheet);
        expectNothingParked();
        EXPECT_FALSE(state().showingUploadConflict());
        settle();
        EXPECT_TRUE(presenter().shownSheets().empty());
    }
    // Waits another 100 ms after the rounds, so a task queued late still has time to appear before
    // the list is checked as empty.
    QTest::qWait(100);
    settle();
    EXPECT_TRUE(state().transfers().tasks().empty());
}

TEST_F(UploadConflictSheetTest, ASecondClickBeforeTheSheetIsGoneDoesNothing)
{
    UploadConflictSheet* sheet = parkAndOpen();
    ASSERT_NE(sheet, nullptr);
    // Replace clears the parked upload and closes the sheet, but the sheet stays alive until
    // events settle, so its other buttons can still be clicked.
    sheet->replaceButton()->click();
    // A new upload parked meanwhile is not the first one's to drop or queue.
    AppStateTestAccess::parkUpload(state(), {m_files[0]}, "later/", {"later/a.txt"}, m_bucket);
    // Both clicks reach the same closed sheet. If they acted, Cancel would drop the "later/"
    // upload and Skip would queue it.
    sheet->cancelButton()->click();
    sheet->skipButton()->click();
    EXPECT_EQ(state().pendingUploadDirectory(), "later/");
    // Exactly the two tasks from the Replace click are expected, "a.txt" and "b.txt".
    const std::map<std::string, TransferTask> tasks = queued(0, 2);
    EXPECT_EQ(tasks.size(), 2U);
    // Lets the presenter remove the sheet before the fixture is torn down.
    settle();
}

// One file in the way reads as one; more as "some of the files".
TEST_F(UploadConflictSheetTest, OneFileInTheWayReadsAsOne)
{
    for (const QString& language : {QStringLiteral("zh"), QStringLiteral("en")}) {
        L10n::setLanguageCode(language);
        for (const int conflicts : {1, 2}) {
            SCOPED_TRACE(language.toStdString() + " " + std::to_string(conflicts));
            std::vector<std::string> names{"a.txt", "b.txt"};
            // Keeps the first `conflicts` names: 1 gives {"a.txt"} and 2 gives both.
            names.resize(static_cast<std::size_t>(conflicts));
            // The two extra arguments give the conflict count and the names the sheet lists; the
            // existing keys stay {"docs/a.txt"} in both rounds.
            AppStateTestAccess::parkUpload(state(), m_files, "docs/", {"docs/a.txt"}, m_bucket, conflicts, names);
            state().setShowingUploadConflict(true);
            settle();
            auto* sheet = qobject_cast<UploadConflictSheet*>(presenter().sheet(SheetKind::uploadConflict));
            ASSERT_NE(sheet, nullptr);
            // The singular wording uses the "_one" variant of each key, so one conflict looks up
            // "overwrite_message_one" and "overwrite_title_one".
            const QString suffix = conflicts == 1 ? QStringLiteral("_one") : QString();
            EXPECT_EQ(sheet->message()->text(), L10n::t(QStringLiteral("overwrite_message") + suffix));
            EXPECT_NE(sheet->findChild<QLabel*>(), nullptr);
            bool titled = false;
            for (const QLabel* label : sheet->findChildren<QLabel*>()) {
                // Any label showing the title text counts, whatever else the sheet holds.
                titled = titled || label->text() == L10n::t(QStringLiteral("overwrite_title") + suffix);
            }
            EXPECT_TRUE(titled);
            // And names the files Replace would replace.
            ASSERT_NE(sheet->nameList(), nullptr);
            QStringList shown;
            for (const MiddleElidedLabel* line : sheet->nameList()->lines()) {
                shown.push_back(line->fullText());
            }
            EXPECT_EQ(shown, conflicts == 1 ? QStringList{"a.txt"} : (QStringList{"a.txt", "b.txt"}));
            if (conflicts == 1) {
                // The singular message must not carry the plural's "Some".
                EXPECT_FALSE(sheet->message()->text().contains(QStringLiteral("Some")));
                saveGrab(window(), language + QStringLiteral("-one"));
            }
            // Cancel queues nothing and clears the parked upload, so the next round starts clean.
            sheet->cancelButton()->click();
            settle();
        }
    }
}

TEST_F(UploadConflictSheetTest, LookOverTheDimmedWindow)
{
    for (const QString& language : {QStringLiteral("zh"), QStringLiteral("en")}) {
        SCOPED_TRACE(language.toStdString());
        L10n::setLanguageCode(language);
        UploadConflictSheet* sheet = parkAndOpen();
        ASSERT_NE(sheet, nullptr);
        // Auto-rename takes Return in both languages.
        EXPECT_EQ(sheet->renameButton(), sheet->defaultButton());
        // Replace overwrites what is on the server: red, as every answer that destroys,
        // and never Return's, which stays with Auto-rename (nothing is lost).
        for (const QPushButton* button :
             {sheet->cancelButton(), sheet->skipButton(), sheet->renameButton(), sheet->replaceButton()}) {
            EXPECT_EQ(button->property(TarnStyle::destructiveProperty).toBool(), button == sheet->replaceButton())
                << button->text().toStdString();
        }
        // The message label is exactly messageWidth wide, in either language.
        EXPECT_EQ(sheet->message()->width(), UploadConflictSheet::messageWidth);
        // Cancel, then the three choices, at the trailing end, inside the sheet.
        const QPushButton* order[] = {sheet->cancelButton(), sheet->skipButton(), sheet->renameButton(),
                                      sheet->replaceButton()};
        for (std::size_t i = 1; i < std::size(order); ++i) {
            // Each button's right edge lies strictly left of the next one's left edge: in order
            // left to right, without overlap.
            EXPECT_LT(order[i - 1]->geometry().right(), order[i]->geometry().left());
        }
        // The last button must end at least one inset from the sheet's right edge.
        EXPECT_LE(sheet->replaceButton()->geometry().right(), sheet->width() - SheetView::inset);
        // Room for the message plus an inset on each side.
        EXPECT_GE(sheet->width(), UploadConflictSheet::messageWidth + 2 * SheetView::inset);
        saveGrab(window(), language);
        sheet->cancelButton()->click();
        settle();
    }
}

}  // namespace
}  // namespace tarn::test
