#include "ui/UiTestSupport.h"
#include "ui/WindowFixture.h"

#include "app/FinishWithin.h"
#include "app/state/AppState.h"
#include "ui/window/MainWindow.h"
#include "ui/window/WidgetUiServices.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace tarn {
namespace {

using test::finishWithin;
using test::settle;

// The window after one of the desktop's choosers (a download's folder, an upload's
// files or folder) has closed, by any button or key: active again in the program's
// own reckoning, so its selection keeps its colour, its rings and tooltips show, and
// Ctrl+C, as the window system delivers it to the window, copies.
class WindowActivationTest : public test::WindowFixture {
protected:
    void SetUp() override
    {
        WindowContentFactory factory = WindowContentFactory::standard();
        // A field with text to copy, where the sidebar would be.
        factory.sidebar = [](AppState&) -> QWidget* {
            auto* pane = WindowContentFactory::placeholderPane();
            auto* layout = new QVBoxLayout(pane);
            auto* field = new QLineEdit(QStringLiteral("copied-after-the-chooser"), pane);
            field->setObjectName(QStringLiteral("field"));
            layout->addWidget(field);
            layout->addStretch();
            return pane;
        };
        launch(factory);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    }

    MainWindow& window() { return *m_delegate->window(); }
    QLineEdit& field() { return *m_delegate->content()->findChild<QLineEdit*>(QStringLiteral("field")); }

    // The chooser on screen now; null when none is.
    QFileDialog* openChooser()
    {
        for (QFileDialog* dialog : window().findChildren<QFileDialog*>()) {
            if (dialog->isVisible()) {
                return dialog;
            }
        }
        return nullptr;
    }

    QPushButton* acceptButton(QFileDialog& dialog)
    {
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        return buttons != nullptr ? buttons->button(QDialogButtonBox::Open) : nullptr;
    }
};

// A chooser ended while its name completion list was still open (Return on a typed
// name): the window system gives the keys back to the main window while that pop-up
// is open, which Qt's widgets ignore, and the list closes a moment later. A menu
// stands in for the completion list, and the test moves the window system's focus as
// X does (the offscreen platform moves it on its own only when a window shows).
TEST_F(WindowActivationTest, TheWindowIsActiveAgainWhenAChooserClosesAndCtrlCCopies)
{
    QTemporaryDir folder;
    const struct {
        const char* name;
        bool chooseFolder;
        std::function<void(QFileDialog&)> end;
    } endings[] = {
        {"a folder chosen with Return", true,
         [](QFileDialog& dialog) {
             // Qt's own chooser's name field.
             auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
             ASSERT_NE(name, nullptr);
             QTest::keyClick(name, Qt::Key_Return);
         }},
        {"a folder chosen with a click", true,
         [this](QFileDialog& dialog) {
             QPushButton* button = acceptButton(dialog);
             ASSERT_NE(button, nullptr);
             QTest::mouseClick(button, Qt::LeftButton);
         }},
        {"files cancelled with Escape", false, [](QFileDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }},
        {"a folder cancelled with Escape", true, [](QFileDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        field().setFocus(Qt::OtherFocusReason);
        field().selectAll();
        settle();
        QCoro::Task<std::optional<std::filesystem::path>> folderChoice;
        QCoro::Task<std::vector<std::filesystem::path>> fileChoice;
        if (ending.chooseFolder) {
            folderChoice = m_delegate->uiServices().chooseFolder(QStringLiteral("Download to"));
        } else {
            fileChoice = m_delegate->uiServices().chooseFiles(UiServices::FileChoice(QStringLiteral("Upload"), true));
        }
        QFileDialog* dialog = openChooser();
        ASSERT_NE(dialog, nullptr);
        dialog->setDirectory(folder.path());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));

        // The completion list is open as the chooser ends and the main window gets
        // the keys back; it closes after.
        // (Its own, unlike the chooser's list: the chooser is deleted once it ends.)
        QPointer<QMenu> completions = new QMenu(&window());
        completions->addAction(QStringLiteral("Downloads"));
        completions->popup(dialog->mapToGlobal(QPoint(20, 20)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(completions));
        ending.end(*dialog);
        // As under X: the chooser's going leaves the widgets with no active window,
        // and the window system's focus comes back to the main window while the list
        // is still open.
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        QApplication::setActiveWindow(nullptr);
        QT_WARNING_POP
        window().windowHandle()->requestActivate();
        settle();
        ASSERT_EQ(QGuiApplication::focusWindow(), window().windowHandle());
        ASSERT_TRUE(completions);
        completions->close();
        completions->deleteLater();
        if (ending.chooseFolder) {
            ASSERT_TRUE(finishWithin(std::move(folderChoice)).has_value());
        } else {
            ASSERT_TRUE(finishWithin(std::move(fileChoice)).has_value());
        }
        settle();

        EXPECT_EQ(QApplication::activeWindow(), &window());
        EXPECT_TRUE(window().isActiveWindow());
        EXPECT_EQ(QApplication::focusWidget(), &field());
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keyClick(window().windowHandle(), Qt::Key_C, Qt::ControlModifier);
        settle();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), field().text());
    }
}

}  // namespace
}  // namespace tarn
