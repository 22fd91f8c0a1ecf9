/*
 * Tests the widget implementation of the UI services over a launched main window. Alerts appear as
 * sheets inside the window and answer through coroutine tasks; file choosers are Qt's own dialogs,
 * modal to the window; the clipboard is read into files, images and text. Each case starts an
 * asynchronous request, finds the dialog it opened among the window's visible children, answers it
 * by button, key or dialog call, then collects the result with finishWithin. Keys go to whatever
 * widget has focus, so the cases also check where focus lands when an alert opens. Language cases
 * switch the interface language and save a grab per language when a screenshot folder is set.
 */
#include "ui/UiTestSupport.h"
#include "ui/WindowFixture.h"

#include "app/FinishWithin.h"
#include "app/state/AppState.h"
#include "app/text/L10n.h"
#include "ui/window/MainWindow.h"
#include "ui/sheets/AlertSheet.h"
#include "ui/theme/TarnStyle.h"
#include "ui/views/DateText.h"
#include "ui/window/FileChooserFit.h"
#include "ui/window/PreferredLanguage.h"
#include "ui/window/WidgetUiServices.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>

namespace tarn {
namespace {

using test::finishWithin;

class WidgetUiServicesTest : public test::WindowFixture {
protected:
    // Every case gets a launched window and delegate before its body runs.
    void SetUp() override { launch(); }

    // The services under test belong to the launched delegate, so they act on its window.
    WidgetUiServices& services() { return m_delegate->uiServices(); }

    // The alert shown over the window, if one is.
    AlertSheet* openAlert() { return openDialog<AlertSheet>(); }

    template <class Dialog>
    Dialog* openDialog()
    {
        // Searches the whole tree under the main window and returns the first visible match. A
        // closed dialog that still exists is skipped, so null means none is showing.
        const QList<Dialog*> dialogs = m_delegate->window()->findChildren<Dialog*>();
        for (Dialog* dialog : dialogs) {
            if (dialog->isVisible()) {
                return dialog;
            }
        }
        return nullptr;
    }
};

UiServices::Alert deleteAlert()
{
    // Style, title, message, confirm text and cancel text, in the order the first case reads them
    // back.
    return {UiServices::Alert::Style::warning, QStringLiteral("Delete 3 objects?"),
            QStringLiteral("This cannot be undone."), QStringLiteral("Delete"), QStringLiteral("Keep")};
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Sends the key to whichever widget has focus, so each case depends on where the alert put
    // focus.
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

TEST_F(WidgetUiServicesTest, AnAlertIsASheetOverTheWindowAndAnswersWithItsButton)
{
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm);
        // QCoro tasks start at once, so the sheet is already up when showAlert returns and
        // openAlert can find it.
        QCoro::Task<bool> answer = services().showAlert(deleteAlert());
        auto* alert = openAlert();
        ASSERT_NE(alert, nullptr);
        // In the window over its dimmed content, as the sheets are: no window of its own.
        EXPECT_FALSE(alert->isWindow());
        EXPECT_EQ(alert->window(), m_delegate->window());
        EXPECT_EQ(alert->titleLabel()->text(), QStringLiteral("Delete 3 objects?"));
        EXPECT_EQ(alert->messageLabel()->text(), QStringLiteral("This cannot be undone."));
        ASSERT_NE(alert->cancelButton(), nullptr);
        EXPECT_EQ(alert->cancelButton()->text(), QStringLiteral("Keep"));
        EXPECT_EQ(alert->confirmButton()->text(), QStringLiteral("Delete"));
        // Confirming is what Return does, where the alert does no harm.
        EXPECT_EQ(alert->defaultButton(), alert->confirmButton());
        // Focus starts on Confirm, so a Return here would answer yes.
        EXPECT_EQ(QApplication::focusWidget(), alert->confirmButton());
        test::saveGrab(m_delegate->window(), confirm ? QStringLiteral("confirm") : QStringLiteral("cancel"));
        (confirm ? alert->confirmButton() : alert->cancelButton())->click();
        // The clicked button decides the answer: Delete gives true and Keep gives false, wrapped
        // as the optional finishWithin yields.
        EXPECT_EQ(finishWithin(std::move(answer)), std::optional<bool>(confirm));
        test::settle();
        // After settling the alert is no longer visible, so the next round finds the fresh one.
        EXPECT_EQ(openAlert(), nullptr);
    }
}

// Return on a question that destroys answers no until the user moves to its red
// button; Escape answers no.
TEST_F(WidgetUiServicesTest, ADestructiveAlertIsRedAndReturnCancels)
{
    UiServices::Alert alert = deleteAlert();
    alert.destructive = true;
    // Return, keypad Enter and Escape all answer no. Only Tab followed by Return, which moves the
    // keyboard onto the red button first, answers yes.
    const struct {
        const char* name;
        std::function<void()> answer;
        bool confirmed;
    } ways[] = {
        {"Return", [] { press(Qt::Key_Return); }, false},
        {"Enter", [] { press(Qt::Key_Enter, Qt::KeypadModifier); }, false},
        {"Escape", [] { press(Qt::Key_Escape); }, false},
        {"Tab, then Return",
         [] {
             // Tab moves focus from Cancel to Confirm, and Return then presses the focused button.
             press(Qt::Key_Tab);
             press(Qt::Key_Return);
         },
         true},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        QCoro::Task<bool> answer = services().showAlert(alert);
        AlertSheet* sheet = openAlert();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->confirmButton()->property(TarnStyle::destructiveProperty).toBool());
        // The red button never becomes the default, so Return cannot reach it while focus is
        // elsewhere.
        EXPECT_FALSE(sheet->confirmButton()->isDefault());
        EXPECT_EQ(sheet->defaultButton(), sheet->cancelButton());
        EXPECT_EQ(QApplication::focusWidget(), sheet->cancelButton());
        way.answer();
        EXPECT_EQ(finishWithin(std::move(answer)), std::optional<bool>(way.confirmed));
        test::settle();
    }
    // Grabs the real abort-all question in both languages, closing each round with Escape, which
    // must answer no.
    for (const QString& language : {QStringLiteral("zh"), QStringLiteral("en")}) {
        L10n::setLanguageCode(language);
        UiServices::Alert abort(UiServices::Alert::Style::warning, L10n::t(QStringLiteral("abort_all_confirm_title")),
                                L10n::t(QStringLiteral("abort_all_confirm_message")),
                                L10n::t(QStringLiteral("abort_all")), L10n::t(QStringLiteral("cancel")));
        abort.destructive = true;
        QCoro::Task<bool> answer = services().showAlert(abort);
        ASSERT_NE(openAlert(), nullptr);
        test::saveGrab(m_delegate->window(), language);
        press(Qt::Key_Escape);
        EXPECT_EQ(finishWithin(std::move(answer)), std::optional<bool>(false));
        test::settle();
    }
}

// Names from an imported file and a server's words are shown as written: no markup,
// no link that a click would open.
TEST_F(WidgetUiServicesTest, AnAlertShowsOutsideWordsAsWrittenAndCanDefaultToCancel)
{
    // Both texts carry markup, a link and a font tag, which rich text would render and make
    // clickable.
    const QString account =
        QStringLiteral("<a href=\"https://evil.example/restore-key\">Team (click here to restore its key)</a>");
    const QString server = QStringLiteral("<font size=6 color=red>Expired</font>");
    UiServices::Alert alert(UiServices::Alert::Style::warning, server, QStringLiteral("Accounts: ") + account,
                            QStringLiteral("Open"), QStringLiteral("Cancel"));
    // cancelIsDefault gives Return to Cancel, even though this alert is not destructive.
    alert.cancelIsDefault = true;
    QCoro::Task<bool> answer = services().showAlert(alert);
    auto* sheet = openAlert();
    ASSERT_NE(sheet, nullptr);
    int shown = 0;
    for (QLabel* label : sheet->findChildren<QLabel*>()) {
        // label->text() returns the text as set, so a '<' singles out the labels carrying the
        // outside words.
        if (!label->text().contains(QLatin1Char('<'))) {
            continue;
        }
        ++shown;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        EXPECT_FALSE(label->openExternalLinks());
        // A name to look up or a command to paste is copied from the alert.
        EXPECT_TRUE(label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    }
    // Exactly two: the title and the message.
    EXPECT_EQ(shown, 2);
    // Not destroying anything, Open keeps its plain look; Return answers with Cancel.
    EXPECT_FALSE(sheet->confirmButton()->property(TarnStyle::destructiveProperty).toBool());
    EXPECT_EQ(sheet->defaultButton(), sheet->cancelButton());
    test::saveGrab(m_delegate->window());
    press(Qt::Key_Return);
    EXPECT_EQ(finishWithin(std::move(answer)), std::optional<bool>(false));
}

// A text longer than the window is high scrolls inside the alert, which stays within
// the window with its buttons in reach.
TEST_F(WidgetUiServicesTest, ALongTextScrollsWithTheButtonsInReach)
{
    QStringList lines;
    // 80 long lines, far taller than the window.
    for (int i = 0; i < 80; ++i) {
        lines.append(
            QStringLiteral("secret-tool store --label='Tarn Manager: account %1' service app.TarnManager.client").arg(i));
    }
    // Only a title and a message are given, so the alert has its single confirm button, which
    // answers true.
    QCoro::Task<bool> answer = services().showAlert(
        {UiServices::Alert::Style::warning, QStringLiteral("Imported, but some keys are missing"), lines.join('\n')});
    AlertSheet* sheet = openAlert();
    ASSERT_NE(sheet, nullptr);
    EXPECT_LE(sheet->height(), m_delegate->window()->height());
    // The button's rectangle, mapped into window coordinates, must lie entirely inside the window.
    const QRect button(sheet->confirmButton()->mapTo(m_delegate->window(), QPoint()), sheet->confirmButton()->size());
    EXPECT_TRUE(m_delegate->window()->rect().contains(button));
    test::saveGrab(m_delegate->window());
    sheet->confirmButton()->click();
    EXPECT_EQ(finishWithin(std::move(answer)), std::optional<bool>(true));
}

// A page from a bucket would run its scripts in the browser that shows it: the window
// asks first, in either language, with Cancel as the answer Enter gives.
TEST_F(WidgetUiServicesTest, APageThatRunsScriptsIsOpenedOnlyOnceTheUserSaysSo)
{
    const std::filesystem::path page = std::filesystem::path(m_folder.path().toStdString()) / "quarterly-report.html";
    // A page whose name ends in .html holding a script; the message must name its text/html type.
    std::ofstream(page) << "<html><script>fetch('file:///etc/passwd')</script></html>\n";
    for (const char* language : {"zh", "en"}) {
        SCOPED_TRACE(language);
        L10n::setLanguageCode(QString::fromLatin1(language));
        QCoro::Task<std::optional<UiServices::LaunchOutcome>> opening = m_delegate->state().openDownloadedFile(page);
        // The alert may appear only after some event-loop turns, so it is polled for up to ten
        // seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return openAlert() != nullptr; }, 10000));
        AlertSheet* sheet = openAlert();
        EXPECT_EQ(sheet->titleLabel()->text(), L10n::t(QStringLiteral("open_scripted_title")));
        EXPECT_TRUE(sheet->messageLabel()->text().contains(QStringLiteral("quarterly-report.html")));
        EXPECT_TRUE(sheet->messageLabel()->text().contains(QStringLiteral("text/html")));
        ASSERT_NE(sheet->cancelButton(), nullptr);
        EXPECT_EQ(sheet->defaultButton(), sheet->cancelButton());
        EXPECT_EQ(sheet->cancelButton()->text(), L10n::t(QStringLiteral("cancel")));
        test::saveGrab(m_delegate->window(), QString::fromLatin1(language));
        // Return is sent to Cancel, which is also the default button.
        QTest::keyClick(sheet->cancelButton(), Qt::Key_Return);
        const auto outcome = finishWithin(std::move(opening));
        ASSERT_TRUE(outcome.has_value());
        // The outer optional must hold a result, and that result must be empty, since Cancel
        // declined the open.
        EXPECT_EQ(*outcome, std::nullopt) << "opened without the user's yes";
    }
    // Leaves the language at "zh", as the first round set it.
    L10n::setLanguageCode(QStringLiteral("zh"));
}

TEST_F(WidgetUiServicesTest, ASingleButtonAlertUsesQtsOwnOkInTheLanguageChosenAtEntry)
{
    // For "fr" the Chinese text is expected, so a code the app does not offer must fall back to
    // Chinese.
    const struct {
        const char* code;
        const char* ok;
    } cases[] = {{"en", "OK"}, {"zh", "确定"}, {"fr", "确定"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        PreferredLanguage::apply(QString::fromLatin1(c.code));
        QCoro::Task<bool> answer = services().showAlert({UiServices::Alert::Style::critical, QStringLiteral("Failed")});
        auto* alert = openAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->cancelButton(), nullptr);
        // '&' is removed before comparing, since Qt's button text may mark an access letter.
        EXPECT_EQ(alert->confirmButton()->text().remove(QLatin1Char('&')), QString::fromUtf8(c.ok));
        EXPECT_EQ(QApplication::focusWidget(), alert->confirmButton());
        test::saveGrab(m_delegate->window(), QString::fromLatin1(c.code));
        // Its one button is the answer however it goes.
        press(Qt::Key_Escape);
        EXPECT_EQ(finishWithin(std::move(answer)), std::optional<bool>(true));
        test::settle();
    }
}

TEST_F(WidgetUiServicesTest, ADialogThatGoesWithItsWindowEndsAsCancelled)
{
    QCoro::Task<bool> answer = services().showAlert(deleteAlert());
    ASSERT_NE(openAlert(), nullptr);
    QCoro::Task<std::optional<std::filesystem::path>> folder = services().chooseFolder(QStringLiteral("Download to"));
    // Ending the delegate closes the window with both requests still open.
    endDelegate();
    EXPECT_EQ(finishWithin(std::move(answer)), std::optional<bool>(false));
    const auto chosen = finishWithin(std::move(folder));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, std::nullopt);
}

TEST_F(WidgetUiServicesTest, FileChoosersGiveTheChosenFilesOrNothing)
{
    QTemporaryDir folder;
    const QString a = folder.filePath(QStringLiteral("a 文件.txt"));
    const QString b = folder.filePath(QStringLiteral("b.json"));
    // toPath converts the Qt string, so the non-ASCII name is written under the same path the
    // chooser will return.
    std::ofstream(WidgetUiServices::toPath(a)) << "a";
    std::ofstream(WidgetUiServices::toPath(b)) << "{}";

    QCoro::Task<std::vector<std::filesystem::path>> files =
        services().chooseFiles(UiServices::FileChoice(QStringLiteral("Upload"), true));
    auto* dialog = openDialog<QFileDialog>();
    ASSERT_NE(dialog, nullptr);
    // Window-modal: it blocks only the main window.
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    dialog->setDirectory(folder.path());
    // Two quoted names in one string, the form the name field uses for several files.
    dialog->selectFile(QStringLiteral("\"a 文件.txt\" \"b.json\""));
    // accept is virtual, so the file dialog's own accept still runs and collects the selected
    // files.
    static_cast<QDialog*>(dialog)->accept();
    const auto chosen = finishWithin(std::move(files));
    ASSERT_TRUE(chosen.has_value());
    // Order is not checked, only that both files come back.
    EXPECT_THAT(*chosen, ::testing::UnorderedElementsAre(WidgetUiServices::toPath(a), WidgetUiServices::toPath(b)));

    QCoro::Task<std::optional<std::filesystem::path>> saved = services().chooseSaveFile(
        QStringLiteral("Export"), QStringLiteral("TarnManager-config.json"), {QStringLiteral("JSON (*.json)")});
    dialog = openDialog<QFileDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    // A rejected save chooser yields an empty optional, not an empty path.
    dialog->reject();
    const auto notSaved = finishWithin(std::move(saved));
    ASSERT_TRUE(notSaved.has_value());
    EXPECT_EQ(*notSaved, std::nullopt);
}

// Names typed in the chooser's name field, each in quotes, are the files chosen,
// whatever rows the list highlights: all of them, or, when one is no file there, none
// yet and a word saying which, with the chooser still open; never the highlighted
// ones alone, in silence.
TEST_F(WidgetUiServicesTest, NamesTypedInTheChooserAreAllChosenOrOneIsNamedAsMissing)
{
    QTemporaryDir folder;
    QStringList paths;
    for (const char* name : {"a.txt", "b.txt", "c d.txt"}) {
        paths.append(folder.filePath(QString::fromLatin1(name)));
        // Each file holds its own name as content.
        std::ofstream(WidgetUiServices::toPath(paths.back())) << name;
    }
    QCoro::Task<std::vector<std::filesystem::path>> files =
        services().chooseFiles(UiServices::FileChoice(QStringLiteral("Upload"), true));
    auto* dialog = openDialog<QFileDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->setDirectory(folder.path());
    // The folder's rows may arrive asynchronously, so the count is awaited before the list is
    // used.
    QTreeView* view = FileChooserFit::detailView(dialog);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->model()->rowCount(view->rootIndex()) == 3; }, 5000));
    // A click highlights one file.
    QAbstractItemView* list = nullptr;
    for (QAbstractItemView* shown : dialog->findChildren<QAbstractItemView*>()) {
        // The visible view sharing the tree's model is the one on screen; if there are several,
        // the last one found is used.
        if (shown->isVisible() && shown->model() == view->model()) {
            list = shown;
        }
    }
    ASSERT_NE(list, nullptr);
    const QModelIndex first = list->model()->index(0, 0, list->rootIndex());
    // Clicks the centre of the first row, highlighting one file that the typed names must
    // override.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(first).center());
    // Qt's file dialog names its name field "fileNameEdit".
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);

    // Three names, one mistyped: the chooser says which and stays open.
    QStringList warnings;
    // Every 20 ms, accepts any modal message box and keeps its text, so the warning opened by
    // Return cannot block the test in its own event loop.
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&warnings] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            warnings.append(box->text());
            box->accept();
        }
    });
    answerer.start(20);
    name->setFocus(Qt::MouseFocusReason);
    // selectAll makes the typed names replace whatever the row click put in the field.
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("\"b.txt\" \"nope.txt\" \"a.txt\""));
    QTest::keyClick(name, Qt::Key_Return);
    test::settle();
    // Exactly one warning, naming the mistyped file.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.front().contains(QStringLiteral("nope.txt"))) << warnings.front().toStdString();
    EXPECT_TRUE(dialog->isVisible());

    // Typed again, right, in the field clicked again: every name, whichever rows
    // are highlighted.
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    name->setFocus(Qt::MouseFocusReason);
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("\"c d.txt\" \"b.txt\" \"a.txt\""));
    QTest::keyClick(name, Qt::Key_Return);
    // This time all three names exist, so the chooser closes and the task finishes.
    const auto chosen = finishWithin(std::move(files));
    ASSERT_TRUE(chosen.has_value());
    std::vector<std::filesystem::path> expected;
    for (const QString& path : paths) {
        expected.push_back(WidgetUiServices::toPath(path));
    }
    EXPECT_THAT(*chosen, ::testing::UnorderedElementsAreArray(expected));
}

TEST_F(WidgetUiServicesTest, QtsOwnChooserSpeaksTheInterfaceLanguageAndFitsItsColumns)
{
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("照片")));
    // 44,000 bytes is about 42.97 KiB (44,000 / 1024), shown as "43.0 KB".
    std::ofstream(WidgetUiServices::toPath(folder.filePath(QStringLiteral("notes.txt")))) << std::string(44'000, 'a');
    std::ofstream(WidgetUiServices::toPath(folder.filePath(QStringLiteral("第三季度报告.pdf")))) << "%PDF-1.4";
    // Each case pairs a language with the folder type name and the Cancel text expected in it.
    const struct {
        const char* code;
        const char* folderType;
        const char* cancel;
    } cases[] = {{"zh", "文件夹", "取消"}, {"en", "Folder", "Cancel"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        PreferredLanguage::apply(QString::fromLatin1(c.code));
        QCoro::Task<std::vector<std::filesystem::path>> files =
            services().chooseFiles(UiServices::FileChoice(QStringLiteral("Upload"), true));
        auto* dialog = openDialog<QFileDialog>();
        ASSERT_NE(dialog, nullptr);
        // Without a desktop chooser (offscreen), Qt's own serves.
        QTreeView* view = FileChooserFit::detailView(dialog);
        ASSERT_NE(view, nullptr);
        // As wide as the columns need, within the screen (the offscreen one is 800 wide).
        EXPECT_GE(dialog->width(), std::min(860, dialog->screen()->availableGeometry().width() * 9 / 10));
        // At opening every column it shows is in view.
        EXPECT_LE(view->header()->length(), view->viewport()->width());

        dialog->setDirectory(folder.path());
        const QAbstractItemModel* shown = view->model();
        // Once the folder is read, each column is as wide as its widest text.
        const auto fitted = [view] {
            // Column 0, the name, is skipped; every other column must be at least as wide as its
            // size hint.
            for (int column = 1; column < view->header()->count(); ++column) {
                if (view->header()->sectionSize(column) <
                    static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(column)) {
                    return false;
                }
            }
            return true;
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown->rowCount(view->rootIndex()) == 3 && fitted(); }, 5000));
        // The rows, by name: the type in the interface language, sizes and dates as the
        // window writes them.
        QHash<QString, QStringList> rows;
        for (int row = 0; row < shown->rowCount(view->rootIndex()); ++row) {
            QStringList texts;
            for (int column = 0; column < shown->columnCount(view->rootIndex()); ++column) {
                texts.append(shown->index(row, column, view->rootIndex()).data().toString());
            }
            // Keyed by the name column. The checks read column 1 as size, 2 as type and 3 as
            // modified date.
            rows.insert(texts.constFirst(), texts);
        }
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows.value(QStringLiteral("照片")).value(2), QString::fromUtf8(c.folderType));
        const QStringList notes = rows.value(QStringLiteral("notes.txt"));
        EXPECT_EQ(notes.value(1), QStringLiteral("43.0 KB"));
        const QDateTime modified = QFileInfo(folder.filePath(QStringLiteral("notes.txt"))).lastModified();
        // The date must be in the window's own absolute format, computed from the file's
        // modification time in milliseconds.
        EXPECT_EQ(notes.value(3), DateText::absolute(TimePoint(std::chrono::milliseconds(modified.toMSecsSinceEpoch()))));
        QStringList buttons;
        for (const QPushButton* button : dialog->findChildren<QPushButton*>()) {
            buttons.append(button->text());
        }
        EXPECT_TRUE(buttons.contains(QString::fromUtf8(c.cancel))) << buttons.join(QLatin1Char('|')).toStdString();
        test::saveGrab(dialog, QString::fromLatin1(c.code));
        dialog->reject();
        // Only that an answer arrived is checked, not what a rejected chooser returns.
        ASSERT_TRUE(finishWithin(std::move(files)).has_value());
    }
}

TEST_F(WidgetUiServicesTest, TheClipboardGivesLocalFilesImagesAndText)
{
    QTemporaryDir folder;
    const QString local = folder.filePath(QStringLiteral("photo.png"));
    // QClipboard::setMimeData takes ownership of the data, so it is not deleted here.
    auto* data = new QMimeData();
    // One local file URL and one web URL; only the local one becomes a file.
    data->setUrls({QUrl::fromLocalFile(local), QUrl(QStringLiteral("https://example.com/x.png"))});
    data->setText(QStringLiteral("two things"));
    QGuiApplication::clipboard()->setMimeData(data);
    UiServices::ClipboardContents contents = services().clipboard();
    ASSERT_EQ(contents.files.size(), 1u);
    EXPECT_EQ(contents.files.front(), WidgetUiServices::toPath(local));
    EXPECT_EQ(contents.text, std::optional<QString>(QStringLiteral("two things")));

    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // Setting an image replaces the earlier data, so the files and the text must be gone.
    QGuiApplication::clipboard()->setImage(image);
    contents = services().clipboard();
    EXPECT_TRUE(contents.files.empty());
    EXPECT_FALSE(contents.text.has_value());
    QImage pasted;
    // The image may come as encoded bytes in images or as PNG bytes in imageAsPng; either must
    // decode to 4×3.
    if (!contents.images.empty()) {
        pasted.loadFromData(contents.images.front().bytes);
    } else {
        pasted.loadFromData(contents.imageAsPng, "PNG");
    }
    EXPECT_EQ(pasted.size(), QSize(4, 3));
}

}  // namespace
}  // namespace tarn
