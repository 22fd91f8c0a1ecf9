/*
 * Drives the edit-metadata sheet through the sheet presenter and the app state. Each test puts a
 * draft or object details into state, lets the presenter build the sheet, and then types, clicks
 * and presses keys on its rows and buttons. It checks what the save callback captured, the draft
 * left in state, the marks on faulty rows, focus, accessible names and screenshots. The fixture's
 * factory gives the sheet a save that appends the state's draft to saved, so an empty saved means
 * no save ran. Checks that a closed sheet or removed row is gone come after settle(), since the
 * widget only goes then.
 */
#include "ui/AccessibleTree.h"
#include "ui/SheetFixture.h"
#include "ui/UiTestSupport.h"

#include "app/AppStateTestAccess.h"
#include "app/text/L10n.h"
#include "ui/sheets/EditMetadataSheet.h"
#include "ui/theme/TarnStyle.h"
#include "ui/views/SheetOverlayView.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tarn::test {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Reduces metadata pairs to plain key and value strings, dropping the row id, so whole lists
// compare with EXPECT_EQ.
Pairs pairsOf(const std::vector<MetadataPair>& pairs)
{
    Pairs result;
    for (const MetadataPair& pair : pairs) {
        result.emplace_back(pair.key, pair.value);
    }
    return result;
}

// Gives each pair a fresh random id; the tests compare drafts only by text.
std::vector<MetadataPair> draftOf(const Pairs& pairs)
{
    std::vector<MetadataPair> draft;
    for (const auto& [key, value] : pairs) {
        draft.push_back({Uuid::random(), key, value});
    }
    return draft;
}

// The size matches the listing entry the fixture shows for the same key.
ObjectDetails detailsOf(const std::string& key)
{
    ObjectDetails details;
    details.item.key = key;
    details.item.size = 48213;
    details.contentType = "image/jpeg";
    return details;
}

// The state inspecting "photos/cover.jpg" with its details loaded, and a sheet
// whose save records the draft it finds.
class EditMetadataSheetTest : public SheetFixture {
protected:
    // Puts state in the shape the sheet checks before it enables Save: a listing of photos/ with
    // cover.jpg selected and its details loaded.
    EditMetadataSheetTest()
    {
        makePresenter();
        AppStateTestAccess::showListing(state(), m_bucket, m_bucket, "photos/", {{"photos/cover.jpg", 48213}});
        state().setSelectedObjectKeys({"photos/cover.jpg"});
        AppStateTestAccess::setObjectDetails(state(), detailsOf("photos/cover.jpg"));
        // The save callback reads the draft from state at the moment of saving, so each entry of
        // saved is exactly what the sheet wrote back.
        presenter().setFactory(SheetKind::editMetadata, [this](SheetPresenter&, std::function<void()> close) {
            return new EditMetadataSheet(state(), [this] { saved.push_back(pairsOf(state().metadataDraft())); },
                                         std::move(close));
        });
    }

    // Writes the draft, turns the sheet on and settles so the presenter has built it. The result
    // is null if no edit-metadata sheet exists, which callers ASSERT against.
    EditMetadataSheet* open(const Pairs& draft)
    {
        state().setMetadataDraft(draftOf(draft));
        state().setShowingEditMetadata(true);
        settle();
        return qobject_cast<EditMetadataSheet*>(presenter().sheet(SheetKind::editMetadata));
    }

    // Reads what the rows show now, in row order, as UTF-8 strings.
    static Pairs shown(const EditMetadataSheet& sheet)
    {
        Pairs result;
        for (const EditMetadataSheet::Row& row : sheet.rows()) {
            result.emplace_back(row.key->text().toStdString(), row.value->text().toStdString());
        }
        return result;
    }

    Uuid m_bucket = Uuid::random();
    // One entry per save call, each the whole draft at that moment.
    std::vector<Pairs> saved;
};

TEST_F(EditMetadataSheetTest, SaveWritesTheRowsInScreenOrderWithoutEmptyOnes)
{
    EditMetadataSheet* sheet = open({{"author", "Ann"}, {"camera", "X100"}, {"album", "summer"}});
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(shown(*sheet), (Pairs{{"author", "Ann"}, {"camera", "X100"}, {"album", "summer"}}));
    EXPECT_EQ(QApplication::focusWidget(), sheet->rows()[0].key);  // the caret is in the first key
    // To a reader: the object's metadata, with the keys in that one field (not in the
    // sheet too), and a move to the next field is a move of the one focus.
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(sheet);
    // The accessible name joins the sheet title with the object's file name, not its full key.
    EXPECT_EQ(spoken->text(QAccessible::Name),
              L10n::t(QStringLiteral("a11y_sheet_subject"), L10n::t(QStringLiteral("edit_metadata")),
                      QStringLiteral("cover.jpg")));
    // focused() lists role and name of what has focus, so a single entry means the key field alone
    // is announced.
    EXPECT_EQ(AccessibleTree::focused(sheet),
              QStringList{QStringLiteral("EditableText ") + L10n::t(QStringLiteral("metadata_key"))});
    QTest::keyClick(sheet->rows()[0].key, Qt::Key_Tab);
    EXPECT_EQ(AccessibleTree::focused(sheet),
              QStringList{QStringLiteral("EditableText ") + L10n::t(QStringLiteral("metadata_value"))});
    sheet->rows()[0].key->setFocus(Qt::BacktabFocusReason);

    // Added rows come last, with the caret in their key; spaces are kept as typed.
    sheet->addButton()->click();
    // The three draft rows plus the added one.
    ASSERT_EQ(sheet->rows().size(), 4U);
    EXPECT_EQ(QApplication::focusWidget(), sheet->rows()[3].key);
    // With a null widget the keys go to whatever has focus, so they follow the caret from the new
    // key to its value and on to the row's remove button.
    QTest::keyClicks(nullptr, QStringLiteral(" note "));
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Tab);
    QTest::keyClicks(nullptr, QStringLiteral("  two  words "));
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), sheet->rows()[3].remove);
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), sheet->addButton());  // the sheet's buttons come last
    // This fifth row stays empty in both fields and is missing from the expected save.
    sheet->addButton()->click();  // left empty: dropped
    // A key without a value and a value without a key both count.
    sheet->rows()[1].key->clear();
    sheet->rows()[2].value->clear();
    // Removing the first row: gone at once from what is saved, the widget later.
    QPointer<QWidget> removed = sheet->rows()[0].view;
    sheet->rows()[0].remove->click();
    // Five rows before the removal and four after: the row leaves rows() at once while its widget
    // lives on until events run.
    EXPECT_EQ(sheet->rows().size(), 4U);
    EXPECT_NE(removed, nullptr);

    // Return in any field saves; the first row is now the former camera row.
    QTest::keyClick(sheet->rows()[0].value, Qt::Key_Return);
    // Screen order: camera with its key cleared, album with its value cleared, and the typed row
    // with its spaces intact; the empty fifth row and the removed author row are absent.
    const Pairs expected{{"", "X100"}, {"album", ""}, {" note ", "  two  words "}};
    EXPECT_EQ(saved, std::vector<Pairs>{expected});
    EXPECT_EQ(pairsOf(state().metadataDraft()), expected);
    EXPECT_FALSE(state().showingEditMetadata());
    settle();
    // QPointer turns null once the deferred deletion has run during settle().
    EXPECT_EQ(removed, nullptr);
    EXPECT_TRUE(presenter().shownSheets().empty());
}

// Values another tool stored (raw UTF-8, which MinIO keeps, or raw bytes that are no
// UTF-8 at all) or that S3 keeps as encoded words are shown as text and may be left
// as they are; changed, they are held to the rules of what can be sent.
TEST_F(EditMetadataSheetTest, StoredValuesBeyondAsciiAreShownAndMayBeLeftAsTheyAre)
{
    ObjectDetails details = detailsOf("photos/cover.jpg");
    // Three stored forms: an encoded word, raw UTF-8, and a byte that is not valid UTF-8.
    details.metadata = {{"city", "=?UTF-8?B?5YyX5Lqs?="},
                        {"cityraw", "\xE4\xB8\x8A\xE6\xB5\xB7"},
                        {"latin", "caf\xE9"}};
    AppStateTestAccess::setObjectDetails(state(), details);
    // startEditMetadata builds the draft from the details just set, unlike open(), which writes a
    // draft directly.
    state().startEditMetadata();
    settle();
    auto* sheet = qobject_cast<EditMetadataSheet*>(presenter().sheet(SheetKind::editMetadata));
    ASSERT_NE(sheet, nullptr);
    // A byte that is no UTF-8 shows as the replacement character.
    EXPECT_EQ(shown(*sheet), (Pairs{{"city", "北京"}, {"cityraw", "上海"}, {"latin", "caf\xEF\xBF\xBD"}}));
    saveGrab(window());

    // Changing the raw row to new non-ASCII text makes it subject to the sending rules, so Return
    // is refused.
    sheet->rows()[1].value->selectAll();
    sheet->rows()[1].value->insert(QStringLiteral("南京"));
    QTest::keyClick(sheet->rows()[0].value, Qt::Key_Return);
    EXPECT_TRUE(saved.empty());
    // Only the changed row is marked; the encoded row, left as it was, passes.
    EXPECT_FALSE(sheet->rows()[0].problem->isVisible());
    EXPECT_EQ(sheet->rows()[1].problem->text(), L10n::t(QStringLiteral("refused_metadata_value"), QStringLiteral("cityraw")));

    sheet->rows()[1].value->selectAll();
    // Putting back the text that was shown lets Save go through.
    sheet->rows()[1].value->insert(QStringLiteral("上海"));
    QTest::keyClick(sheet->rows()[0].value, Qt::Key_Return);
    // The saved value is the shown text, so the invalid byte goes back as the replacement
    // character.
    EXPECT_EQ(saved, std::vector<Pairs>{(Pairs{{"city", "北京"}, {"cityraw", "上海"}, {"latin", "caf\xEF\xBF\xBD"}})});
}

// A stranger's value of 88,000 bytes, "=?" after "=?" that never end a word: the
// sheet opens with its start shown and nothing laid out that grows with it, and the
// value goes back whole, as it came, when another row is saved.
TEST_F(EditMetadataSheetTest, AValueTooLongToEditShowsItsStartAndGoesBackAsItCame)
{
    std::string hostile;
    // Eight-byte pieces until at least 88,000 bytes: 11,000 pieces, exactly 88,000.
    while (hostile.size() < 88000) {
        hostile += "=?cs?Q?x";
    }
    ObjectDetails details = detailsOf("photos/cover.jpg");
    details.metadata = {{"note", hostile}, {"owner", "ann"}};
    AppStateTestAccess::setObjectDetails(state(), details);
    state().startEditMetadata();
    settle();
    auto* sheet = qobject_cast<EditMetadataSheet*>(presenter().sheet(SheetKind::editMetadata));
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->rows().size(), 2U);
    // The long value's field is read-only and shows at most 201 characters of its start; the
    // tooltip gives the full size, 88,000 / 1024 = 85.9 KB.
    const QLineEdit* kept = sheet->rows()[0].value;
    EXPECT_TRUE(kept->isReadOnly());
    EXPECT_LE(kept->text().size(), 201);
    EXPECT_TRUE(kept->text().startsWith(QStringLiteral("=?cs?Q?x")));
    EXPECT_EQ(kept->toolTip(), L10n::t(QStringLiteral("metadata_value_kept"), QStringLiteral("85.9 KB")));
    EXPECT_FALSE(sheet->rows()[1].value->isReadOnly());
    saveGrab(window());

    sheet->rows()[1].value->selectAll();
    sheet->rows()[1].value->insert(QStringLiteral("bob"));
    QTest::keyClick(sheet->rows()[1].value, Qt::Key_Return);
    // The kept value is saved as the whole original string, not as the shortened text in the
    // field.
    EXPECT_EQ(saved, std::vector<Pairs>{(Pairs{{"note", hostile}, {"owner", "bob"}})});
}

TEST_F(EditMetadataSheetTest, WhatCannotBeSentKeepsTheSheetOpenWithEverythingTyped)
{
    EditMetadataSheet* sheet = open({{"author", "Ann"}});
    ASSERT_NE(sheet, nullptr);
    // Each call adds a row, which puts focus in its key; it types the key, tabs to the value and
    // types the value.
    const auto addRow = [&](const QString& key, const QString& value) {
        sheet->addButton()->click();
        QTest::keyClicks(nullptr, key);
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Tab);
        QTest::keyClicks(nullptr, value);
    };
    // The value is left empty here and then inserted straight into the focused value field.
    addRow(QStringLiteral("city"), QString());  // a value beyond ASCII
    qobject_cast<QLineEdit*>(QApplication::focusWidget())->insert(QStringLiteral("北京"));
    addRow(QStringLiteral(" Author "), QStringLiteral("Bob"));       // the same name again
    addRow(QStringLiteral("two words"), QStringLiteral("x"));        // no header name
    addRow(QStringLiteral("note"), QString());  // a tab (pasted: the key moves on)
    qobject_cast<QLineEdit*>(QApplication::focusWidget())->insert(QStringLiteral("line\tbreak"));
    // Rows as typed, with spaces and case kept.
    const Pairs typed{{"author", "Ann"}, {"city", "北京"}, {" Author ", "Bob"}, {"two words", "x"}, {"note", "line\tbreak"}};

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(saved.empty());
    EXPECT_TRUE(state().showingEditMetadata());
    // The same sheet object stays open, so nothing typed is lost.
    ASSERT_EQ(presenter().sheet(SheetKind::editMetadata), sheet);
    EXPECT_EQ(shown(*sheet), typed);
    const auto invalid = [](const QLineEdit* field) { return field->property(TarnStyle::invalidProperty).toBool(); };
    // Per row: whether key and value carry the invalid property, and the reason shown. Row 0, the
    // first author, stays unmarked, while the later " Author " is marked as the duplicate, named
    // in its reason without the spaces.
    const struct {
        std::size_t row;
        bool keyFaulty;
        bool valueFaulty;
        QString reason;
    } marks[] = {
        {0, false, false, QString()},
        {1, false, true, L10n::t(QStringLiteral("refused_metadata_value"), QStringLiteral("city"))},
        {2, true, false, L10n::t(QStringLiteral("refused_metadata_duplicate"), QStringLiteral("Author"))},
        {3, true, false, L10n::t(QStringLiteral("refused_metadata_name"), QStringLiteral("two words"))},
        {4, false, true, L10n::t(QStringLiteral("refused_metadata_value"), QStringLiteral("note"))},
    };
    for (const auto& mark : marks) {
        SCOPED_TRACE(mark.row);
        const EditMetadataSheet::Row& row = sheet->rows()[mark.row];
        EXPECT_EQ(invalid(row.key), mark.keyFaulty);
        EXPECT_EQ(invalid(row.value), mark.valueFaulty);
        EXPECT_EQ(row.problem->isVisible(), !mark.reason.isEmpty());
        EXPECT_EQ(row.problem->text(), mark.reason);
    }
    // The caret is on the first fault.
    EXPECT_EQ(QApplication::focusWidget(), sheet->rows()[1].value);
    saveGrab(window());

    // The marks follow the typing: a mended row loses its mark at once.
    sheet->rows()[1].value->selectAll();
    // Typing replaces the selection, and the mark clears on this edit, before any Save.
    QTest::keyClicks(sheet->rows()[1].value, QStringLiteral("Beijing"));
    EXPECT_FALSE(invalid(sheet->rows()[1].value));
    EXPECT_FALSE(sheet->rows()[1].problem->isVisible());
    // Without the second "Author", the first stays unmarked and the rest keep theirs.
    sheet->rows()[2].remove->click();
    ASSERT_EQ(sheet->rows().size(), 4U);
    EXPECT_FALSE(invalid(sheet->rows()[0].key));
    EXPECT_EQ(sheet->rows()[2].problem->text(),
              L10n::t(QStringLiteral("refused_metadata_name"), QStringLiteral("two words")));
    sheet->rows()[2].key->setFocus();
    sheet->rows()[2].key->selectAll();
    // A hyphen in place of the space gives an accepted name.
    QTest::keyClicks(sheet->rows()[2].key, QStringLiteral("two-words"));
    sheet->rows()[3].value->setFocus();
    sheet->rows()[3].value->selectAll();
    // A space in place of the tab gives an accepted value.
    QTest::keyClicks(sheet->rows()[3].value, QStringLiteral("line break"));
    for (const EditMetadataSheet::Row& row : sheet->rows()) {
        EXPECT_FALSE(invalid(row.key) || invalid(row.value) || row.problem->isVisible());
    }
    // The Save button saves like Return does.
    sheet->saveButton()->click();
    EXPECT_EQ(saved, (std::vector<Pairs>{
                         {{"author", "Ann"}, {"city", "Beijing"}, {"two-words", "x"}, {"note", "line break"}}}));
    EXPECT_FALSE(state().showingEditMetadata());
}

// A row whose name and value are both at fault has both edged and both reasons told,
// in one Save; mending one leaves the other marked.
TEST_F(EditMetadataSheetTest, ANameAndAValueAtFaultAreMarkedEach)
{
    // Row 0 has an invalid name and a non-ASCII value, row 2 repeats author in other case and also
    // has a non-ASCII value, and row 1 is valid.
    EditMetadataSheet* sheet = open({{"two words", "北京"}, {"author", "Ann"}, {"Author", "日本"}});
    ASSERT_NE(sheet, nullptr);
    // One Save checks every row and can mark both fields of a single row.
    sheet->saveButton()->click();
    settle();
    EXPECT_TRUE(saved.empty());
    const auto invalid = [](const QLineEdit* field) { return field->property(TarnStyle::invalidProperty).toBool(); };
    const struct {
        std::size_t row;
        QStringList reasons;
    } cases[] = {
        {0,
         {L10n::t(QStringLiteral("refused_metadata_name"), QStringLiteral("two words")),
          L10n::t(QStringLiteral("refused_metadata_value"), QStringLiteral("two words"))}},
        {2,
         {L10n::t(QStringLiteral("refused_metadata_duplicate"), QStringLiteral("Author")),
          L10n::t(QStringLiteral("refused_metadata_value"), QStringLiteral("Author"))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const EditMetadataSheet::Row& row = sheet->rows()[c.row];
        EXPECT_TRUE(invalid(row.key));
        EXPECT_TRUE(invalid(row.value));
        EXPECT_TRUE(row.problem->isVisible());
        // Two reasons in one row are joined by a newline, the name's reason first.
        EXPECT_EQ(row.problem->text(), c.reasons.join(QLatin1Char('\n')));
    }
    EXPECT_FALSE(invalid(sheet->rows()[1].key) || invalid(sheet->rows()[1].value));
    saveGrab(window());

    const EditMetadataSheet::Row& first = sheet->rows()[0];
    first.key->setFocus();
    first.key->selectAll();
    // With only the name fixed, just the value's reason remains, and it now quotes the new key.
    QTest::keyClicks(first.key, QStringLiteral("two-words"));
    EXPECT_FALSE(invalid(first.key));
    EXPECT_TRUE(invalid(first.value));
    EXPECT_EQ(first.problem->text(), L10n::t(QStringLiteral("refused_metadata_value"), QStringLiteral("two-words")));
}

TEST_F(EditMetadataSheetTest, AnEmptyDraftOpensWithoutRowsAndSavesAnEmptyList)
{
    EditMetadataSheet* sheet = open({});
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->rows().empty());
    // With no rows the scroll area is hidden.
    EXPECT_FALSE(sheet->scrollArea()->isVisible());
    saveGrab(window());
    // A row added and removed again leaves nothing either.
    sheet->addButton()->click();
    // The added row is removed before anything is typed; settle() lets its widget go.
    sheet->rows()[0].remove->click();
    settle();
    EXPECT_TRUE(sheet->rows().empty());
    sheet->saveButton()->click();
    // Saving no rows still calls save once, with an empty list.
    EXPECT_EQ(saved, std::vector<Pairs>{Pairs{}});
    EXPECT_TRUE(state().metadataDraft().empty());
}

TEST_F(EditMetadataSheetTest, CancelEscapeAndTheDimmedAreaLeaveTheDraftAlone)
{
    const Pairs draft{{"author", "Ann"}};
    // The overlay click needs the presenter and the other two ways need the sheet, so each closer
    // takes both.
    struct Way {
        const char* name;
        std::function<void(SheetPresenter&, EditMetadataSheet&)> close;
    };
    const Way ways[] = {
        {"Cancel", [](SheetPresenter&, EditMetadataSheet& sheet) { sheet.cancelButton()->click(); }},
        {"Escape", [](SheetPresenter&, EditMetadataSheet& sheet) { QTest::keyClick(sheet.rows()[0].key, Qt::Key_Escape); }},
        {"dimmed area",
         [](SheetPresenter& presenter, EditMetadataSheet&) {
             QTest::mouseClick(presenter.overlay(SheetKind::editMetadata), Qt::LeftButton, {}, QPoint(10, 10));
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        EditMetadataSheet* sheet = open(draft);
        ASSERT_NE(sheet, nullptr);
        // Edits and an added row that must not reach the draft.
        sheet->rows()[0].value->setText(QStringLiteral("Bob"));
        sheet->addButton()->click();
        way.close(presenter(), *sheet);
        EXPECT_FALSE(state().showingEditMetadata());
        settle();
        EXPECT_TRUE(presenter().shownSheets().empty());
        // The draft is compared by text only, since pairsOf drops ids.
        EXPECT_EQ(pairsOf(state().metadataDraft()), draft);
    }
    // No way of closing reached the save callback.
    EXPECT_TRUE(saved.empty());
}

TEST_F(EditMetadataSheetTest, SaveWaitsForTheDetailsOfTheObjectItWasOpenedFor)
{
    // Opened before any details: the draft was read from nothing, so it never saves.
    AppStateTestAccess::setObjectDetails(state(), std::nullopt);
    EditMetadataSheet* sheet = open({{"author", "Ann"}});
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    saveGrab(window(), QStringLiteral("unavailable"));
    // Return and a direct saveAndClose are both refused while Save is disabled.
    QTest::keyClick(sheet->rows()[0].key, Qt::Key_Return);
    sheet->saveAndClose();
    // Details that arrive later do not enable Save, because the draft was read before them.
    AppStateTestAccess::setObjectDetails(state(), detailsOf("photos/cover.jpg"));
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    settle();
    EXPECT_TRUE(saved.empty());
    EXPECT_TRUE(state().showingEditMetadata());
    EXPECT_EQ(presenter().sheet(SheetKind::editMetadata), sheet);
    state().setShowingEditMetadata(false);
    settle();

    // Opened with them: unavailable while they reload, or when they are another object's.
    sheet = open({{"author", "Ann"}});
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    // Clearing the details, as a reload does, disables Save.
    AppStateTestAccess::setObjectDetails(state(), std::nullopt);
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    // Details for a different key keep Save disabled.
    AppStateTestAccess::setObjectDetails(state(), detailsOf("photos/other.jpg"));
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    QTest::keyClick(sheet->rows()[0].key, Qt::Key_Return);
    EXPECT_TRUE(saved.empty());
    // The opened object's details back again enable Save, and Return then saves.
    AppStateTestAccess::setObjectDetails(state(), detailsOf("photos/cover.jpg"));
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    QTest::keyClick(sheet->rows()[0].key, Qt::Key_Return);
    EXPECT_EQ(saved, (std::vector<Pairs>{Pairs{{"author", "Ann"}}}));
    settle();
}

TEST_F(EditMetadataSheetTest, TheWindowsSheetWritesTheDraftAndCloses)
{
    // The catalog's factory replaces the fixture's, so saved is not fed and only the state draft
    // shows the save.
    presenter().setFactory(SheetKind::editMetadata, SheetCatalog::factory(SheetKind::editMetadata));
    EditMetadataSheet* sheet = open({{"author", "Ann"}});
    ASSERT_NE(sheet, nullptr);
    sheet->rows()[0].value->setText(QStringLiteral("Bob"));
    sheet->saveButton()->click();
    EXPECT_EQ(pairsOf(state().metadataDraft()), (Pairs{{"author", "Bob"}}));
    EXPECT_FALSE(state().showingEditMetadata());
    settle();
    EXPECT_TRUE(presenter().shownSheets().empty());
}

TEST_F(EditMetadataSheetTest, ManyRowsScrollInsideTheWindow)
{
    Pairs draft;
    // Forty rows, more than the window can show.
    for (int i = 0; i < 40; ++i) {
        draft.emplace_back("key-" + std::to_string(i), "value " + std::to_string(i));
    }
    EditMetadataSheet* sheet = open(draft);
    ASSERT_NE(sheet, nullptr);
    // The sheet stays at least 40 pixels shorter than the window and scrolls instead of growing.
    EXPECT_LE(sheet->height(), window()->height() - 40);
    QScrollBar* bar = sheet->scrollArea()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(sheet->saveButton()->isVisible());
    // An added row is scrolled into sight.
    sheet->addButton()->click();
    settle();
    // An added row scrolls the list to its bottom.
    EXPECT_EQ(bar->value(), bar->maximum());
    saveGrab(window());

    // Few rows: the sheet is as tall as they need, no scrolling.
    state().setShowingEditMetadata(false);
    settle();
    sheet = open({{"a", "1"}, {"b", "2"}});
    ASSERT_NE(sheet, nullptr);
    // Two rows fit with no scroll range, and an added row makes the sheet taller rather than
    // scrolling.
    EXPECT_EQ(sheet->scrollArea()->verticalScrollBar()->maximum(), 0);
    const int before = sheet->height();
    sheet->addButton()->click();
    settle();
    EXPECT_GT(sheet->height(), before);
}

TEST_F(EditMetadataSheetTest, LookOverTheDimmedWindow)
{
    // Each language in turn; setLanguageCode changes the texts for the next sheet opened.
    for (const QString& language : {QStringLiteral("zh"), QStringLiteral("en")}) {
        SCOPED_TRACE(language.toStdString());
        L10n::setLanguageCode(language);
        const bool zh = language == QStringLiteral("zh");
        EditMetadataSheet* sheet = open({{"author", zh ? "王小明" : "Ann Lee"},
                                         {"camera", "FUJIFILM X100V"},
                                         {"album", zh ? "2024 夏天 · 青海湖" : "Summer 2024 · Lake Tahoe"}});
        ASSERT_NE(sheet, nullptr);
        sheet->addButton()->click();
        settle();
        saveGrab(window(), language);
        // A value that cannot be sent, caught at Save.
        QTest::keyClicks(nullptr, QStringLiteral("note"));
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Tab);
        // Both values are non-ASCII, so Save is refused and the sheet stays open for the second
        // grab.
        qobject_cast<QLineEdit*>(QApplication::focusWidget())->insert(zh ? QStringLiteral("无法发送")
                                                                          : QStringLiteral("café"));
        sheet->saveButton()->click();
        settle();
        EXPECT_TRUE(state().showingEditMetadata());
        saveGrab(window(), language + QStringLiteral("-fault"));
        // Closing before the next language lets open() build a fresh sheet in that language.
        state().setShowingEditMetadata(false);
        settle();
    }
}

}  // namespace
}  // namespace tarn::test
