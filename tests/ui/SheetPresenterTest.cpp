/*
 * Tests how SheetPresenter turns the state's showing flags into sheets over the fixture's window.
 * A sheet appears on the event-loop turn after its flag is set, stacks above earlier sheets, and
 * takes the window's keyboard and mouse until it closes. Closing a sheet clears the flag and
 * whatever state that sheet leaves behind. DeleteConfirmationTest installs delete operations that
 * count requests and record the keys they would delete. Its tests check that the confirmation
 * deletes exactly what was selected when it opened, declines on most keys, and lays out untrusted
 * object names on single elided lines.
 */
#include "ui/SheetFixture.h"
#include "ui/UiTestSupport.h"

#include "app/AppStateTestAccess.h"
#include "app/text/L10n.h"
#include "ui/inspector/MiddleElidedLabel.h"
#include "ui/sheets/DeleteConfirmSheet.h"
#include "ui/sheets/NameList.h"
#include "ui/sheets/SheetView.h"
#include "ui/sheets/TextInputSheet.h"
#include "ui/theme/TarnStyle.h"
#include "ui/views/SheetOverlayView.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarn::test {
namespace {

using Keys = std::vector<std::string>;

// A key pressed at the keyboard: it goes to whatever has the focus.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // A null target lets QTest pick the focus widget at the moment of the press, so a sheet that
    // has taken the focus receives the key.
    QTest::keyClick(static_cast<QWidget*>(nullptr), key, modifiers);
}

// A stand-in sheet for flags whose real sheet is built elsewhere: a field and a
// Cancel button that runs the close action, as every sheet's does.
class StandInSheet : public SheetView {
public:
    explicit StandInSheet(std::function<void()> close)
    {
        auto* layout = new QVBoxLayout(this);
        // The margins use the inset inherited from SheetView, so this sheet lays out like the real
        // ones.
        layout->setContentsMargins(inset, inset, inset, inset);
        layout->addWidget(makeTitle(QStringLiteral("Stand-in")));
        field = new QLineEdit(this);
        field->setFixedWidth(300);
        layout->addWidget(field);
        cancel = makeButton(QStringLiteral("Cancel"), std::move(close));
        layout->addLayout(makeButtonRow({cancel}));
        // With the field as focus proxy, focusing the sheet puts the caret in the field, which is
        // where the tests send Escape and typed text.
        setFocusProxy(field);
    }

    QLineEdit* field = nullptr;
    QPushButton* cancel = nullptr;
};

SheetFactory standIn()
{
    // The presenter calls this factory each time the flag opens the sheet, and the close action it
    // passes in is wired to the Cancel button.
    return [](SheetPresenter&, std::function<void()> close) { return new StandInSheet(std::move(close)); };
}

class SheetPresenterTest : public SheetFixture {
protected:
    // Every test here starts with a presenter, but its flags take effect only after the next
    // settle.
    SheetPresenterTest() { makePresenter(); }

    // Every dimmed layer over the window that is on screen.
    int visibleOverlays() const
    {
        int count = 0;
        // Only visible overlays are counted, since a closed sheet's overlay can stay among the
        // window's children until its deferred deletion runs.
        for (const SheetOverlayView* overlay : m_window->findChildren<SheetOverlayView*>()) {
            count += overlay->isVisible() ? 1 : 0;
        }
        return count;
    }

    // The widget a user would hit at a point of the window.
    QWidget* widgetAt(const QPoint& point) const { return m_window->childAt(point); }
};

TEST_F(SheetPresenterTest, AFlagSetTwiceShowsOneSheet)
{
    state().setShowingNewFolder(true);
    // The second set in the same turn and the third after the sheet is up must both be absorbed,
    // leaving one sheet and one overlay.
    state().setShowingNewFolder(true);
    settle();
    state().setShowingNewFolder(true);
    settle();
    EXPECT_EQ(presenter().shownSheets(), std::vector<SheetKind>{SheetKind::newFolder});
    EXPECT_EQ(visibleOverlays(), 1);
}

TEST_F(SheetPresenterTest, APresenterMadeWhileAFlagIsTrueShowsItsSheet)
{
    // The flag is set while no presenter exists, so the new presenter has to read the current
    // flags instead of waiting for a change.
    m_presenter.reset();
    state().setShowingHistory(true);
    makePresenter();
    EXPECT_TRUE(presenter().shownSheets().empty());  // on the next turn of the event loop
    settle();
    EXPECT_EQ(presenter().shownSheets(), std::vector<SheetKind>{SheetKind::history});
}

TEST_F(SheetPresenterTest, AFlagWithoutASheetShowsNothing)
{
    // An empty factory leaves the kind with no sheet: nothing is shown, yet the flag stays true
    // because no close ran.
    presenter().setFactory(SheetKind::share, {});
    state().setShowingShareSheet(true);
    settle();
    EXPECT_TRUE(presenter().shownSheets().empty());
    EXPECT_EQ(visibleOverlays(), 0);
    EXPECT_TRUE(state().showingShareSheet());
}

TEST_F(SheetPresenterTest, TwoFlagsStackAndClosingTheTopUncoversTheOther)
{
    state().setShowingNewFolder(true);
    settle();
    auto* newFolder = qobject_cast<TextInputSheet*>(presenter().sheet(SheetKind::newFolder));
    ASSERT_NE(newFolder, nullptr);
    // The text goes to the focus widget, which is the new sheet's field through its focus proxy.
    QTest::keyClicks(nullptr, QStringLiteral("drafts"));
    EXPECT_EQ(newFolder->field()->text(), QStringLiteral("drafts"));

    state().setShowingHistory(true);
    settle();
    EXPECT_EQ(presenter().shownSheets(), (std::vector<SheetKind>{SheetKind::newFolder, SheetKind::history}));
    const QPoint centre = m_window->rect().center();
    SheetOverlayView* top = presenter().overlay(SheetKind::history);
    // The centre of the window hits the history overlay or one of its children, and the focus sits
    // inside it too.
    EXPECT_TRUE(top->isAncestorOf(widgetAt(centre)) || widgetAt(centre) == top);
    EXPECT_TRUE(top->isAncestorOf(QApplication::focusWidget()));
    // The sheet beneath does not get the keys meant for the top one.
    QTest::keyClicks(nullptr, QStringLiteral("xyz"));
    EXPECT_EQ(newFolder->field()->text(), QStringLiteral("drafts"));

    // Clearing the top flag must give the focus back to the field beneath it, so that typing
    // continues "drafts" into "drafts/2024".
    state().setShowingHistory(false);
    settle();
    EXPECT_EQ(presenter().shownSheets(), std::vector<SheetKind>{SheetKind::newFolder});
    EXPECT_EQ(visibleOverlays(), 1);
    EXPECT_EQ(QApplication::focusWidget(), newFolder->field());
    QTest::keyClicks(nullptr, QStringLiteral("/2024"));
    EXPECT_EQ(newFolder->field()->text(), QStringLiteral("drafts/2024"));
}

TEST_F(SheetPresenterTest, EscapeTheDimmedAreaAndCancelCloseAlike)
{
    struct Way {
        const char* name;
        std::function<void(SheetPresenter&, TextInputSheet&)> close;
    };
    const Way ways[] = {
        {"Escape", [](SheetPresenter&, TextInputSheet& sheet) { QTest::keyClick(sheet.field(), Qt::Key_Escape); }},
        {"dimmed area",
         [](SheetPresenter& presenter, TextInputSheet&) {
             // The click lands near the overlay's corner, on the dimmed area away from the sheet
             // itself.
             QTest::mouseClick(presenter.overlay(SheetKind::newFolder), Qt::LeftButton, {}, QPoint(12, 12));
         }},
        {"Cancel", [](SheetPresenter&, TextInputSheet& sheet) { QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        state().setShowingNewFolder(true);
        settle();
        // A QPointer shows whether the sheet is still alive: it stays set right after closing and
        // becomes null once settle runs the deferred deletion.
        QPointer<TextInputSheet> sheet = qobject_cast<TextInputSheet*>(presenter().sheet(SheetKind::newFolder));
        ASSERT_NE(sheet, nullptr);
        way.close(presenter(), *sheet);
        EXPECT_FALSE(state().showingNewFolder());
        // Closed through the event loop, never inside the sheet's own handler.
        EXPECT_NE(sheet, nullptr);
        settle();
        EXPECT_EQ(sheet, nullptr);
        EXPECT_TRUE(presenter().shownSheets().empty());
        EXPECT_EQ(visibleOverlays(), 0);
        // After each close, the focus returns to the search field the fixture focused, ready for
        // the next way in the loop.
        EXPECT_EQ(QApplication::focusWidget(), m_search);
    }
}

TEST_F(SheetPresenterTest, ClosingASheetClearsWhatItLeavesBehind)
{
    const Uuid profile = Uuid::random();
    // This parks a pending upload, so the upload-conflict sheet has state to clear on closing.
    AppStateTestAccess::parkUpload(state(), {"/tmp/a.txt"}, "docs/", {"docs/a.txt"}, Uuid::random());
    state().setEditingProfileID(profile);
    BucketConfig bucket;
    bucket.id = Uuid::random();
    bucket.bucketName = "photos";
    state().setEditingBucket(bucket);
    for (SheetKind kind : {SheetKind::uploadConflict, SheetKind::addBucket, SheetKind::bucketEditor}) {
        // StandInSheet replaces these three kinds so the test covers only what closing does to the
        // state, not each sheet's content.
        presenter().setFactory(kind, standIn());
    }
    state().setShowingUploadConflict(true);
    state().setShowingAddBucketEditor(true);
    state().setShowingBucketEditor(true);
    settle();
    ASSERT_EQ(presenter().shownSheets().size(), 3U);

    // The three sheets are closed by three different ways, Escape, a click on the dimmed area and
    // Cancel, each followed by a check on what that kind clears.
    QTest::keyClick(static_cast<StandInSheet*>(presenter().sheet(SheetKind::bucketEditor))->field, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(state().showingBucketEditor());
    EXPECT_EQ(state().editingBucket(), bucket);  // its openers set it anew

    QTest::mouseClick(presenter().overlay(SheetKind::addBucket), Qt::LeftButton, {}, QPoint(8, 8));
    settle();
    EXPECT_FALSE(state().showingAddBucketEditor());
    // Closing the add-bucket sheet clears the profile it was adding to, unlike the bucket editor,
    // which left editingBucket in place.
    EXPECT_EQ(state().editingProfileID(), std::nullopt);

    static_cast<StandInSheet*>(presenter().sheet(SheetKind::uploadConflict))->cancel->click();
    settle();
    EXPECT_FALSE(state().showingUploadConflict());
    EXPECT_TRUE(state().pendingUploadURLs().empty());
    EXPECT_TRUE(state().pendingUploadExistingKeys().empty());
    EXPECT_EQ(state().pendingUploadBucketID(), std::nullopt);
    EXPECT_TRUE(presenter().shownSheets().empty());
}

TEST_F(SheetPresenterTest, KeysTypedWhileASheetIsOpenNeverReachTheWindowBeneath)
{
    m_search->setText(QStringLiteral("IMG"));
    const QModelIndex current = m_table->currentIndex();
    int shortcutRuns = 0;
    // A window-wide shortcut owned by the table shows whether Ctrl+D reaches the window beneath
    // the sheet.
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+D")), m_table);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++shortcutRuns; });
    press(Qt::Key_D, Qt::ControlModifier);
    ASSERT_EQ(shortcutRuns, 1);  // the shortcut works without a sheet

    state().setShowingNewFolder(true);
    settle();
    auto* sheet = qobject_cast<TextInputSheet*>(presenter().sheet(SheetKind::newFolder));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), sheet->field());

    // Typed at the keyboard: the sheet's field takes it.
    QTest::keyClicks(nullptr, QStringLiteral("abc"));
    press(Qt::Key_Down);
    press(Qt::Key_D, Qt::ControlModifier);
    // Sent straight to the widgets under the overlay, or moved there by code.
    QTest::keyClicks(m_search, QStringLiteral("xyz"));
    QTest::keyClick(m_table, Qt::Key_Down);
    QTest::keyClick(m_table, Qt::Key_End);
    // Even moving the focus into the table by code must not let the following key change the
    // table's row.
    m_table->setFocus();
    press(Qt::Key_Down);
    settle();
    // Tab goes round the sheet's own controls only.
    for (int i = 0; i < 5; ++i) {
        press(Qt::Key_Tab);
        EXPECT_TRUE(presenter().overlay(SheetKind::newFolder)->isAncestorOf(QApplication::focusWidget()));
    }
    press(Qt::Key_Backtab);
    EXPECT_TRUE(presenter().overlay(SheetKind::newFolder)->isAncestorOf(QApplication::focusWidget()));

    EXPECT_EQ(m_search->text(), QStringLiteral("IMG"));
    EXPECT_EQ(m_table->currentIndex().row(), current.row());
    EXPECT_EQ(shortcutRuns, 1);
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("abc"));

    press(Qt::Key_Escape);
    settle();
    EXPECT_TRUE(presenter().shownSheets().empty());
    // The window has its keyboard back.
    press(Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(shortcutRuns, 2);
    // The focus is back in the search field, so the typed text appends to "IMG" and gives "IMG_0".
    QTest::keyClicks(nullptr, QStringLiteral("_0"));
    EXPECT_EQ(m_search->text(), QStringLiteral("IMG_0"));
}

TEST_F(SheetPresenterTest, ClicksOnTheDimmedWindowReachNothingBeneath)
{
    state().setShowingHistory(true);
    settle();
    const QModelIndex current = m_table->currentIndex();
    // The point lies 40 pixels right of and 20 above the table's bottom-left corner, mapped into
    // window coordinates for childAt.
    const QPoint onTable = m_table->mapTo(m_window.get(), m_table->rect().bottomLeft() + QPoint(40, -20));
    QWidget* hit = widgetAt(onTable);
    EXPECT_TRUE(presenter().overlay(SheetKind::history)->isAncestorOf(hit) ||
                hit == presenter().overlay(SheetKind::history));
    // Sent to the table directly all the same: it is not taken.
    QTest::mouseClick(m_table->viewport(), Qt::LeftButton, {}, QPoint(40, 60));
    EXPECT_EQ(m_table->currentIndex().row(), current.row());
    EXPECT_TRUE(state().showingHistory());
}

class DeleteConfirmationTest : public SheetPresenterTest {
protected:
    DeleteConfirmationTest()
    {
        // The listing holds three files in one bucket with nothing selected, which leaves each
        // test to choose its own selection.
        const Uuid bucket = setOnlyBucket("https://s3.example.com", "photos").id;
        AppStateTestAccess::showListing(state(), bucket, bucket, "",
                                        {{"a.txt", 10}, {"b.txt", 20}, {"c.txt", 30}});
        // The state's own request and question; the delete is written down.
        SheetOperations operations;
        // deleteThrough joins three parts: a counted request built from the current selection, the
        // state's own question, and a deleter that records keys instead of deleting them.
        operations.prepareDelete = SheetOperations::deleteThrough<DeleteRequest>(
            [this] {
                ++requestsMade;
                return state().makeDeleteRequest();
            },
            &AppState::deleteQuestion, [this](const DeleteRequest& request) {
                Keys keys;
                // Keys from the listing come first and then the request's own object keys, so a
                // recorded entry keeps the selection's listing order.
                request.listed.forEachObjectKey([&keys](const auto& key) { keys.emplace_back(key); });
                keys.insert(keys.end(), request.objectKeys.begin(), request.objectKeys.end());
                deleted.push_back(std::move(keys));
            });
        presenter().setOperations(operations);
    }

    DeleteConfirmSheet* openAlert()
    {
        state().setShowingDeleteConfirm(true);
        settle();
        // This returns null when no confirmation sheet is shown, because qobject_cast passes a
        // null pointer through.
        return qobject_cast<DeleteConfirmSheet*>(presenter().sheet(SheetKind::deleteConfirm));
    }

    int requestsMade = 0;
    std::vector<Keys> deleted;
};

TEST_F(DeleteConfirmationTest, NothingSelectedShowsNoAlert)
{
    EXPECT_EQ(openAlert(), nullptr);
    EXPECT_FALSE(state().showingDeleteConfirm());
    // With nothing selected, the request is still made once, but the flag is reset without any
    // overlay appearing.
    EXPECT_EQ(requestsMade, 1);
    EXPECT_EQ(visibleOverlays(), 0);

    // Without delete operations at all, the same.
    presenter().setOperations({});
    state().setSelectedObjectKeys({"a.txt"});
    EXPECT_EQ(openAlert(), nullptr);
    EXPECT_FALSE(state().showingDeleteConfirm());
}

TEST_F(DeleteConfirmationTest, DeleteRemovesWhatWasSelectedWhenTheAlertOpened)
{
    state().setSelectedObjectKeys({"a.txt"});
    DeleteConfirmSheet* alert = openAlert();
    ASSERT_NE(alert, nullptr);
    // Over the window, as its sheets are, not in a window of its own.
    EXPECT_TRUE(alert->isVisible());
    EXPECT_FALSE(alert->isWindow());
    EXPECT_EQ(alert->window(), m_window.get());
    EXPECT_EQ(visibleOverlays(), 1);
    EXPECT_EQ(alert->titleLabel()->text(), L10n::t(QStringLiteral("delete_confirm_title")));
    EXPECT_EQ(alert->messageLabel()->text(), state().deleteConfirmationMessage());
    ASSERT_NE(alert->nameList(), nullptr) << "the question says what it deletes";
    ASSERT_EQ(alert->nameList()->lines().size(), 1);
    EXPECT_EQ(alert->nameList()->lines().front()->text(), QStringLiteral("a.txt"));
    EXPECT_EQ(alert->deleteButton()->text(), L10n::t(QStringLiteral("delete")));
    EXPECT_EQ(alert->cancelButton()->text(), L10n::t(QStringLiteral("cancel")));
    // Delete at the trailing end, drawn as destructive; Cancel not in the accent.
    EXPECT_GT(alert->deleteButton()->x(), alert->cancelButton()->x());
    EXPECT_TRUE(alert->deleteButton()->property(TarnStyle::destructiveProperty).toBool());
    // Neither button is the default, so Return does not press Delete.
    EXPECT_FALSE(alert->deleteButton()->isDefault());
    EXPECT_FALSE(alert->cancelButton()->isDefault());
    saveGrab(window());

    // The selection changes after the alert opened, yet the recorded deletion holds only "a.txt",
    // the key captured when the alert was built.
    state().setSelectedObjectKeys({"b.txt", "c.txt"});
    alert->deleteButton()->click();
    settle();
    EXPECT_EQ(deleted, std::vector<Keys>{Keys{"a.txt"}});
    EXPECT_EQ(requestsMade, 1);  // not made again
    EXPECT_FALSE(state().showingDeleteConfirm());
    EXPECT_EQ(presenter().sheet(SheetKind::deleteConfirm), nullptr);
    EXPECT_EQ(visibleOverlays(), 0);
}

TEST_F(DeleteConfirmationTest, ReturnCancelsUnlessTheUserMovedToDelete)
{
    struct Way {
        const char* name;
        std::function<void(DeleteConfirmSheet&)> answer;
        bool deletes;
    };
    const Way ways[] = {
        {"Return", [](DeleteConfirmSheet&) { press(Qt::Key_Return); }, false},
        {"Enter", [](DeleteConfirmSheet&) { press(Qt::Key_Enter, Qt::KeypadModifier); }, false},
        {"Escape", [](DeleteConfirmSheet&) { press(Qt::Key_Escape); }, false},
        {"Cancel", [](DeleteConfirmSheet& alert) { alert.cancelButton()->click(); }, false},
        {"Tab, then Return",
         [](DeleteConfirmSheet&) {
             // The focus starts on Cancel, so one Tab lands on Delete before Return presses it.
             press(Qt::Key_Tab);
             press(Qt::Key_Return);
         },
         true},
        {"Space on Delete",
         [](DeleteConfirmSheet& alert) {
             alert.deleteButton()->setFocus(Qt::TabFocusReason);
             press(Qt::Key_Space);
         },
         true},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        deleted.clear();
        state().setSelectedObjectKeys({"a.txt", "c.txt"});
        DeleteConfirmSheet* alert = openAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->titleLabel()->text(), L10n::t(QStringLiteral("batch_delete_confirm_title")));
        // The keyboard starts on Cancel.
        EXPECT_EQ(QApplication::focusWidget(), alert->cancelButton());
        way.answer(*alert);
        settle();
        EXPECT_EQ(deleted.size(), way.deletes ? 1U : 0U);
        if (way.deletes) {
            EXPECT_EQ(deleted.front(), (Keys{"a.txt", "c.txt"}));
        }
        EXPECT_FALSE(state().showingDeleteConfirm());
        EXPECT_EQ(presenter().sheet(SheetKind::deleteConfirm), nullptr);
    }
}

TEST_F(DeleteConfirmationTest, AnAlertLeftOpenByRebuiltContentDeletesNothing)
{
    state().setSelectedObjectKeys({"a.txt"});
    QPointer<DeleteConfirmSheet> alert = openAlert();
    ASSERT_NE(alert, nullptr);
    // Destroying the presenter with the alert still open must delete that sheet and must not run
    // its delete action.
    m_presenter.reset();
    settle();
    EXPECT_EQ(alert, nullptr);
    EXPECT_TRUE(deleted.empty());
}

// Names come from whoever wrote to the bucket: each shows as written, on one line cut
// in the middle, and however many and however long they are, the question keeps its
// buttons on the sheet and the sheet in the window.
TEST_F(DeleteConfirmationTest, TheQuestionNamesWhatGoesOnOneLineEachInsideTheSheet)
{
    // The name is 17 + 300 + 4 = 321 characters, which is far wider than the sheet and so must be
    // elided.
    const QString longName = QStringLiteral("quarterly-report-") + QString(300, u'x') + QStringLiteral(".pdf");
    const QString markup = QStringLiteral("<big>bold<big>\nsecond line.txt");
    // The embedded right-to-left override would reverse the text that follows it; the test expects
    // it replaced by U+FFFD.
    const QString reversed = QStringLiteral("photo\u202Egpj.exe");
    std::vector<ObjectItem> objects{{"a.txt", 1}, {longName.toStdString(), 2},
                                    {markup.toStdString(), 3}, {reversed.toStdString(), 4}};
    for (int i = 0; i < 6; ++i) {
        objects.push_back({"file-" + std::to_string(i) + ".bin", 5});
    }
    const Uuid bucket = state().allBuckets().front().id;
    for (const QString& language : {QStringLiteral("zh"), QStringLiteral("en")}) {
        SCOPED_TRACE(language.toStdString());
        L10n::setLanguageCode(language);
        // One folder and ten files are selected, 11 names in all; the list shows the folder and
        // three files, then one line counting the other 7.
        AppStateTestAccess::showListing(state(), bucket, bucket, "", objects, {{"docs/"}});
        KeySet all{"docs/"};
        for (const ObjectItem& object : objects) {
            all.insert(object.key);
        }
        state().setSelectedObjectKeys(all);
        DeleteConfirmSheet* alert = openAlert();
        ASSERT_NE(alert, nullptr);
        ASSERT_NE(alert->nameList(), nullptr);
        const QList<MiddleElidedLabel*> lines = alert->nameList()->lines();
        ASSERT_EQ(lines.size(), 5);
        // The folder first, with all it holds; then the files in the listing's order.
        EXPECT_EQ(lines[0]->fullText(), L10n::t(QStringLiteral("delete_name_folder"), QStringLiteral("docs")));
        EXPECT_EQ(lines[1]->fullText(), QStringLiteral("a.txt"));
        EXPECT_TRUE(lines[2]->isElided());
        EXPECT_EQ(lines[2]->accessibleName(), longName) << "a screen reader reads it whole";
        // The newline is shown as U+240A and the label uses plain text, so the markup stays
        // literal and the name stays on one line.
        EXPECT_EQ(lines[3]->fullText(), QStringLiteral("<big>bold<big>\u240Asecond line.txt"));
        EXPECT_EQ(lines[3]->textFormat(), Qt::PlainText);
        EXPECT_EQ(lines[4]->fullText(), L10n::count(QStringLiteral("names_more"), QStringLiteral("names_more_one"), 7));
        // Each line must be at most one text line high, with 4 pixels of slack, and no wider than
        // the alert's text width.
        const int lineHeight = QFontMetrics(lines[1]->font()).height();
        for (const MiddleElidedLabel* line : lines) {
            EXPECT_LE(line->height(), lineHeight + 4) << line->text().toStdString();
            EXPECT_LE(line->width(), AlertSheet::textWidth);
        }
        for (const QPushButton* button : {alert->cancelButton(), alert->deleteButton()}) {
            // Both buttons and the whole alert must stay inside their containers despite the long
            // names, in each language.
            EXPECT_TRUE(alert->rect().contains(button->geometry())) << button->text().toStdString();
        }
        const QRect onWindow(alert->mapTo(window(), QPoint(0, 0)), alert->size());
        EXPECT_TRUE(window()->rect().contains(onWindow));
        saveGrab(window(), language);
        alert->cancelButton()->click();
        settle();

        // A name that would reverse what follows it shows the mark that would.
        state().setSelectedObjectKeys({reversed.toStdString()});
        alert = openAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->nameList()->lines().front()->fullText(), QStringLiteral("photo\uFFFDgpj.exe"));
        alert->cancelButton()->click();
        settle();
    }
}

TEST_F(DeleteConfirmationTest, LookOverTheDimmedWindow)
{
    // For each language, the loop opens a single-name alert and then a batch alert focused on
    // Delete, closing each by clearing the flag rather than with a button.
    for (const QString& language : {QStringLiteral("zh"), QStringLiteral("en")}) {
        L10n::setLanguageCode(language);
        state().setSelectedObjectKeys({"a.txt"});
        ASSERT_NE(openAlert(), nullptr);
        saveGrab(window(), QStringLiteral("one-") + language);
        state().setShowingDeleteConfirm(false);
        settle();
        state().setSelectedObjectKeys({"a.txt", "b.txt"});
        DeleteConfirmSheet* alert = openAlert();
        ASSERT_NE(alert, nullptr);
        alert->deleteButton()->setFocus(Qt::TabFocusReason);
        saveGrab(window(), QStringLiteral("batch-on-delete-") + language);
        state().setShowingDeleteConfirm(false);
        settle();
    }
}

}  // namespace
}  // namespace tarn::test
