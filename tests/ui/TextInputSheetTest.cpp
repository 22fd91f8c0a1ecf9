/*
 * Tests the text input sheet that serves both for creating a folder and for renaming or moving an
 * object, driven through the presenter and app state of SheetFixture. Each test raises the state
 * flag for a sheet kind, settles the event loop, then fetches the sheet from the presenter and
 * types or clicks into it. The fixture's operations only record their argument, so the vectors
 * show what a confirm handed on. Checks cover trimming, beeping on blank text, focus and
 * selection, which button Return presses, and grabs in two languages.
 */
#include "ui/SheetFixture.h"
#include "ui/UiTestSupport.h"

#include "app/text/L10n.h"
#include "ui/sheets/TextInputSheet.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace tarn::test {
namespace {

class TextInputSheetTest : public SheetFixture {
protected:
    // makePresenter runs first so that presenter() exists when the recording operations are
    // installed on it.
    TextInputSheetTest()
    {
        makePresenter();
        SheetOperations operations;
        operations.createFolder = [this](const QString& name) { created.push_back(name); };
        operations.moveSelectedObject = [this](const QString& destination) { moved.push_back(destination); };
        presenter().setOperations(operations);
    }

    // A sheet is opened through the state flag, not directly: settle lets the presenter react, and
    // the sheet is then looked up by kind; the cast gives null if that lookup yields no
    // TextInputSheet, which every caller asserts against.
    TextInputSheet* open(SheetKind kind)
    {
        if (kind == SheetKind::newFolder) {
            state().setShowingNewFolder(true);
        } else {
            state().setShowingRenameMove(true);
        }
        settle();
        return qobject_cast<TextInputSheet*>(presenter().sheet(kind));
    }

    // Arguments of each createFolder and moveSelectedObject call, in call order.
    std::vector<QString> created;
    std::vector<QString> moved;
};

TEST_F(TextInputSheetTest, TrimsWhiteSpaceFromBothEndsOnly)
{
    struct Case {
        QString typed;
        QString handedOn;
    };
    // Only the ends are trimmed: inner spaces and the slash in "2024/summer" stay, and input made
    // only of white space, like the empty string, gives an empty result.
    const Case cases[] = {
        {QStringLiteral("  a b  "), QStringLiteral("a b")},
        {QStringLiteral("photos"), QStringLiteral("photos")},
        {QStringLiteral("\t2024/summer\n"), QStringLiteral("2024/summer")},
        // The ideographic space of Chinese input methods counts as white space.
        {QStringLiteral("\u3000照片 2024\u3000"), QStringLiteral("照片 2024")},
        {QStringLiteral("   "), QString()},
        {QStringLiteral("\u3000\n\t"), QString()},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextInputSheet::trimmed(c.typed), c.handedOn) << c.typed.toStdString();
    }
}

TEST_F(TextInputSheetTest, BlankTextBeepsAndTheSheetStaysOpen)
{
    TextInputSheet* sheet = open(SheetKind::newFolder);
    ASSERT_NE(sheet, nullptr);
    QTest::keyClicks(sheet->field(), QStringLiteral("   "));
    // Return in the field and the confirm click each beep once on blank text, hence two beeps; the
    // typed spaces are kept and focus goes back to the field.
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    sheet->confirmButton()->click();
    settle();
    EXPECT_EQ(m_ui.beeps, 2);
    EXPECT_TRUE(created.empty());
    EXPECT_TRUE(state().showingNewFolder());
    ASSERT_EQ(presenter().sheet(SheetKind::newFolder), sheet);
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("   "));
    EXPECT_EQ(QApplication::focusWidget(), sheet->field());
}

TEST_F(TextInputSheetTest, ReturnInTheFieldConfirmsTheTrimmedTextAndCloses)
{
    TextInputSheet* sheet = open(SheetKind::newFolder);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), sheet->field());  // the caret is in the field at once
    EXPECT_TRUE(sheet->field()->text().isEmpty());
    EXPECT_EQ(sheet->field()->placeholderText(), L10n::t(QStringLiteral("folder_name")));
    EXPECT_EQ(sheet->confirmButton()->text(), L10n::t(QStringLiteral("create")));
    // A null widget sends the keys to the focus widget, which the check above shows is the field.
    QTest::keyClicks(nullptr, QStringLiteral("  a b  "));
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    // The operation has run and the flag is cleared right on Return, but the sheet only leaves the
    // presenter after settle.
    EXPECT_EQ(created, std::vector<QString>{QStringLiteral("a b")});
    EXPECT_FALSE(state().showingNewFolder());
    settle();
    EXPECT_EQ(presenter().sheet(SheetKind::newFolder), nullptr);
    EXPECT_EQ(m_ui.beeps, 0);
}

TEST_F(TextInputSheetTest, RenameOpensWithTheProposedKeyAndMovesToTheConfirmedOne)
{
    // The key is set before opening so the field starts filled with it.
    state().setMoveDestinationKey("photos/IMG_0412.HEIC");
    TextInputSheet* sheet = open(SheetKind::renameMove);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("photos/IMG_0412.HEIC"));
    EXPECT_EQ(sheet->confirmButton()->text(), L10n::t(QStringLiteral("move")));
    sheet->field()->setText(QStringLiteral(" archive/IMG_0412.HEIC "));
    sheet->confirmButton()->click();
    settle();
    EXPECT_EQ(moved, std::vector<QString>{QStringLiteral("archive/IMG_0412.HEIC")});
    EXPECT_TRUE(created.empty());
    EXPECT_FALSE(state().showingRenameMove());
}

// As in a file manager's rename, typing replaces the name and keeps the folders
// before it and its extension.
TEST_F(TextInputSheetTest, RenameSelectsTheNameWithoutItsExtension)
{
    // The selection is the last path segment without its final extension: "report.final.pdf"
    // leaves out only ".pdf", a leading dot as in ".env" is kept, and a trailing slash is ignored.
    const struct {
        const char* key;
        const char* selected;
    } cases[] = {
        {"photos/IMG_0412.HEIC", "IMG_0412"},
        {"report.final.pdf", "report.final"},
        {"a/b/README", "README"},
        {"config/.env", ".env"},
        {"docs/2024 季度报告/", "2024 季度报告"},
        {"top/", "top"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        state().setMoveDestinationKey(c.key);
        TextInputSheet* sheet = open(SheetKind::renameMove);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(QApplication::focusWidget(), sheet->field());
        EXPECT_EQ(sheet->field()->selectedText(), QString::fromUtf8(c.selected));
        QTest::keyClicks(sheet->field(), QStringLiteral("new"));
        QString expected = QString::fromUtf8(c.key);
        // Typing replaces the first occurrence of the selection, so "photos/IMG_0412.HEIC" becomes
        // "photos/new.HEIC"; this relies on no case repeating its name earlier in the key.
        expected.replace(expected.indexOf(QString::fromUtf8(c.selected)), QString::fromUtf8(c.selected).size(),
                         QStringLiteral("new"));
        EXPECT_EQ(sheet->field()->text(), expected);
        // Cancel and settle close the sheet so the next case opens it again with its own key.
        sheet->cancel();
        settle();
    }
}

TEST_F(TextInputSheetTest, ConfirmingClosesEvenWithoutAnOperationBehindIt)
{
    // With no operations at all, confirming must still clear the flag and remove the sheet.
    presenter().setOperations({});
    TextInputSheet* sheet = open(SheetKind::newFolder);
    ASSERT_NE(sheet, nullptr);
    sheet->field()->setText(QStringLiteral("drafts"));
    sheet->confirmButton()->click();
    settle();
    EXPECT_FALSE(state().showingNewFolder());
    EXPECT_TRUE(presenter().shownSheets().empty());
}

TEST_F(TextInputSheetTest, CancelHandsNothingOn)
{
    TextInputSheet* sheet = open(SheetKind::newFolder);
    ASSERT_NE(sheet, nullptr);
    sheet->field()->setText(QStringLiteral("drafts"));
    sheet->cancelButton()->click();
    settle();
    EXPECT_TRUE(created.empty());
    EXPECT_FALSE(state().showingNewFolder());
}

TEST_F(TextInputSheetTest, ReturnPressesTheButtonTheKeyboardIsOn)
{
    // On Cancel, Return cancels; on the confirm button it confirms; in the field it
    // confirms, as the default button.
    const struct {
        int tabs;
        bool creates;
    } cases[] = {{1, false}, {2, true}, {0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tabs);
        // The fixture lives across the loop, so the record of the previous case is cleared.
        created.clear();
        TextInputSheet* sheet = open(SheetKind::newFolder);
        ASSERT_NE(sheet, nullptr);
        QTest::keyClicks(sheet->field(), QStringLiteral("drafts"));
        for (int tab = 0; tab < c.tabs; ++tab) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        EXPECT_EQ(QApplication::focusWidget(), c.tabs == 0   ? static_cast<QWidget*>(sheet->field())
                                               : c.tabs == 1 ? sheet->cancelButton()
                                                             : sheet->confirmButton());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(created.size(), c.creates ? 1U : 0U);
        // The flag drops at once on Return, whichever button it pressed; the shown sheets empty
        // only after settle.
        EXPECT_FALSE(state().showingNewFolder());
        settle();
        EXPECT_TRUE(presenter().shownSheets().empty());
    }
}

TEST_F(TextInputSheetTest, LookOverTheDimmedWindow)
{
    // Each language grabs the empty and typed folder sheet and the rename sheet over the window;
    // each sheet is closed by clearing its state flag.
    for (const QString& language : {QStringLiteral("zh"), QStringLiteral("en")}) {
        L10n::setLanguageCode(language);
        TextInputSheet* newFolder = open(SheetKind::newFolder);
        ASSERT_NE(newFolder, nullptr);
        saveGrab(window(), QStringLiteral("newFolder-") + language);
        newFolder->field()->insert(language == QStringLiteral("zh") ? QStringLiteral("旅行照片 2024")
                                                                    : QStringLiteral("Trip photos 2024"));
        saveGrab(window(), QStringLiteral("newFolder-typed-") + language);
        state().setShowingNewFolder(false);

        state().setMoveDestinationKey(language == QStringLiteral("zh") ? "相册/2024 夏天/IMG_0412.HEIC"
                                                                       : "photos/2024 summer/IMG_0412.HEIC");
        ASSERT_NE(open(SheetKind::renameMove), nullptr);
        saveGrab(window(), QStringLiteral("renameMove-") + language);
        state().setShowingRenameMove(false);
        // Settling removes the rename sheet before the next language opens its sheets.
        settle();
    }
}

}  // namespace
}  // namespace tarn::test
