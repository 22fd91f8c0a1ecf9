#include "app/AppStateTestAccess.h"
#include "app/text/L10n.h"
#include "ui/ContentFixture.h"
#include "ui/PreviewTestFiles.h"
#include "ui/UiTestSupport.h"
#include "ui/inspector/ActionTile.h"
#include "ui/inspector/InspectorView.h"
#include "ui/preview/WebPreview.h"
#include "ui/sheets/DeleteConfirmSheet.h"
#include "ui/sheets/SettingsSheet.h"
#include "ui/sheets/SheetKind.h"
#include "ui/sheets/SheetPresenter.h"
#include "ui/sidebar/SidebarDelegate.h"
#include "ui/sidebar/SidebarModel.h"
#include "ui/sidebar/SidebarTree.h"
#include "ui/sidebar/SidebarView.h"
#include "ui/theme/FocusRing.h"
#include "ui/views/OverlayScrollView.h"
#include "ui/views/SegmentedControl.h"
#include "ui/views/SelectionBand.h"
#include "ui/window/InspectorContainer.h"
#include "ui/window/MainToolbar.h"
#include "ui/window/WindowContentFactory.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace tarn {
namespace {

// The keyboard's mark on every control it stops at, measured from grabs of the
// window: where the control lies, the strongest change the focus makes to a pixel,
// as a contrast ratio against what that pixel shows without the focus (its
// background), must reach 3:1.
class FocusRingTest : public test::ContentFixture {
protected:
    void SetUp() override
    {
        m_sample = test::sampleAccounts(false);
        useConfig(m_sample.config);
    }

    InspectorView& inspector() { return *qobject_cast<InspectorView*>(content().inspectorContainer()->inspector()); }
    QWidget* table() { return content().browser()->findChild<QAbstractItemView*>(); }

    // An object selected, its details read and its Markdown preview shown.
    void showObject()
    {
        AppStateTestAccess::showListing(state(), m_sample.photos.id, m_sample.photos.id, "",
                                        {{"notes.md", 300}, {"b.txt", 20}}, {{"2024/"}});
        state().setSelectedObjectKeys({"notes.md"});
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return state().inlinePreviewState().kind != InlinePreviewState::Kind::loading; }));
        ObjectDetails details;
        details.item = ObjectItem{"notes.md", 300};
        details.metadata = {{"owner", "ann"}};
        AppStateTestAccess::setObjectDetails(state(), details);
        const QString page = m_files.write(QStringLiteral("notes.md"), "# Notes\n\nA line of text.\n");
        AppStateTestAccess::setInlinePreviewState(state(),
                                                  InlinePreviewState::ready("notes.md", QUrl::fromLocalFile(page)));
        settle();
        auto* web = qobject_cast<WebPreview*>(inspector().previewContent());
        ASSERT_NE(web, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([web] { return web->isLoaded(); }, 5000));
    }

    // The strongest contrast the focus makes in `area` (window coordinates): the grab
    // with the focus moved there by the keyboard against the grab without it.
    double focusContrast(const std::function<void()>& focus, const QRect& area)
    {
        table()->setFocus(Qt::OtherFocusReason);
        settle();
        const QImage without = window().grab().toImage();
        focus();
        window().setAttribute(Qt::WA_KeyboardFocusChange);
        settle();
        return strongestChange(without, window().grab().toImage(), area);
    }

    static double strongestChange(const QImage& without, const QImage& with, const QRect& area)
    {
        double strongest = 1;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                strongest = std::max(strongest, test::contrast(with.pixelColor(x, y), without.pixelColor(x, y)));
            }
        }
        return strongest;
    }

    QRect inWindow(const QWidget* widget, const QRect& rect) const
    {
        return QRect(widget->mapTo(m_window.get(), rect.topLeft()), rect.size());
    }
    QRect inWindow(const QWidget* widget) const { return inWindow(widget, widget->rect()); }

    // A control of the inspector, scrolled into view first.
    QWidget* inspectorControl(const QString& accessibleName)
    {
        for (QWidget* widget : inspector().findChildren<QWidget*>()) {
            if (widget->accessibleName() == accessibleName && (widget->focusPolicy() & Qt::TabFocus) != 0) {
                inspector().scrollView()->ensureWidgetVisible(widget);
                settle();
                return widget;
            }
        }
        ADD_FAILURE() << "no control " << accessibleName.toStdString();
        return nullptr;
    }

    static QString text(const char* key) { return L10n::t(QString::fromLatin1(key)); }

    test::SampleAccounts m_sample;
    test::PreviewTestFiles m_files;
};

TEST_F(FocusRingTest, EveryStopOfTheWindowShowsItsRingAtThreeToOne)
{
    for (const char* language : {"zh", "en"}) {
        SCOPED_TRACE(language);
        build(QString::fromLatin1(language));
        const QString grab = QString::fromLatin1(language) + QLatin1Char('-');
        showObject();
        const auto byTab = [](QWidget* widget) { return [widget] { widget->setFocus(Qt::TabFocusReason); }; };

        // The inspector's stops, which showed no ring before: the preview, the copy
        // button of the name, the two link rows; and the red delete tile.
        QAbstractScrollArea* preview = nullptr;
        for (QAbstractScrollArea* area : inspector().previewContent()->findChildren<QAbstractScrollArea*>()) {
            if (area->isVisible() && (area->focusPolicy() & Qt::TabFocus) != 0) {
                preview = area;
                break;
            }
        }
        ASSERT_NE(preview, nullptr);
        inspector().scrollView()->ensureWidgetVisible(preview);
        settle();
        const struct {
            const char* name;
            QWidget* widget;
        } controls[] = {
            {"the preview area", preview},
            {"the copy button of the name", inspectorControl(L10n::t(QStringLiteral("copy_named"), text("name")))},
            {"Edit Metadata", inspectorControl(text("edit_metadata"))},
            {"Create Share Link", inspectorControl(text("share_copy_link"))},
            {"the delete tile", inspectorControl(text("delete"))},
            {"Add Bucket", sidebar().addButton()},
            {"the settings gear", sidebar().settingsButton()},
        };
        for (const auto& control : controls) {
            SCOPED_TRACE(control.name);
            ASSERT_NE(control.widget, nullptr);
            if (inspector().isAncestorOf(control.widget)) {
                inspector().scrollView()->ensureWidgetVisible(control.widget);
                settle();
            }
            EXPECT_GE(focusContrast(byTab(control.widget), inWindow(control.widget)), 3.0);
            test::saveGrab(control.widget->parentWidget(),
                           grab + QString::fromLatin1(control.name).replace(u' ', u'-'));
        }

        // Each segment of the toolbar the keyboard can stop at.
        MainToolbar& bar = toolbar();
        for (SegmentedControl* segments : {bar.navigation(), bar.refreshButton(), bar.fileActions(),
                                           bar.multipartButton(), bar.inspectorButton()}) {
            for (int segment = 0; segment < segments->segmentCount(); ++segment) {
                if (!segments->segmentAction(segment)->isEnabled()) {
                    continue;
                }
                SCOPED_TRACE(segments->segmentAction(segment)->text().toStdString());
                const auto focus = [this, segments, segment] {
                    segments->setFocus(Qt::TabFocusReason);
                    while (segments->focusedSegment() < segment) {
                        QTest::keyClick(segments, Qt::Key_Right);
                    }
                };
                EXPECT_GE(focusContrast(focus, inWindow(segments, segments->segmentRect(segment))), 3.0);
            }
        }
        test::saveGrab(&toolbar(), grab + QStringLiteral("toolbar"));

        // The star and the gear of the keyboard's bucket row.
        SidebarTree* tree = sidebar().tree();
        const QModelIndex row = sidebar().model()->firstBucketIndex(m_sample.photos.id);
        tree->setCurrentIndex(row);
        const SidebarDelegate::Layout parts = SidebarDelegate::layout(tree->visualRect(row), true);
        for (const auto& [name, tabs, rect] : {std::tuple("star", 1, parts.star), std::tuple("gear", 2, parts.gear)}) {
            SCOPED_TRACE(name);
            const auto focus = [tree, tabs = tabs] {
                tree->setFocus(Qt::TabFocusReason);
                for (int tab = 0; tab < tabs; ++tab) {
                    QTest::keyClick(tree, Qt::Key_Tab);
                }
            };
            EXPECT_GE(focusContrast(focus, inWindow(tree->viewport(), rect.adjusted(-2, -2, 2, 2))), 3.0);
        }
        test::saveGrab(content().sidebar(), grab + QStringLiteral("sidebar"));
    }
}

// The table shows where the keyboard is when no selected band does: round the
// keyboard's row when it is not selected (Tab into a folder with nothing selected,
// Ctrl+Down off the selection), round the table when it has no rows; a selected row
// shows the focus in its band alone. Measured against the same window with the focus
// brought by a click, which shows no ring.
TEST_F(FocusRingTest, TheTableShowsTheKeyboardsRowWhenNoSelectionDoes)
{
    auto* view = qobject_cast<QAbstractItemView*>(table());
    ASSERT_NE(view, nullptr);
    const auto listing = [this](std::vector<ObjectItem> objects, std::vector<std::string> folders,
                                std::string folder = "") {
        std::vector<ObjectPrefix> prefixes;
        for (std::string& prefix : folders) {
            prefixes.push_back({std::move(prefix)});
        }
        AppStateTestAccess::showListing(state(), m_sample.photos.id, m_sample.photos.id, std::move(folder),
                                        std::move(objects), std::move(prefixes));
    };
    const struct {
        const char* name;
        std::function<void()> setUp;  // before the table takes the focus by Tab
        std::function<void()> thenKeys;
        bool ringed;
        bool wholeTable;
    } cases[] = {
        {"nothing selected", [&] { listing({{"a.txt", 10}, {"b.txt", 20}}, {"2024/"}); }, [] {}, true, false},
        {"Ctrl+Down off the selected row",
         [&] {
             listing({{"a.txt", 10}, {"b.txt", 20}}, {"2024/"});
             state().setSelectedObjectKeys({"a.txt"});
         },
         [&view] { QTest::keyClick(view, Qt::Key_Down, Qt::ControlModifier); }, true, false},
        {"an empty folder", [&] { listing({}, {}); }, [] {}, true, true},
        {"going up listed the parent folder under the keyboard",
         [&] {
             listing({{"2024/c.txt", 30}}, {"2024/june/"}, "2024/");
             state().setSelectedObjectKeys({".."});
         },
         [&] {
             // As a navigation does: the selection goes, then the new listing comes.
             state().setSelectedObjectKeys({});
             settle();
             listing({{"a.txt", 10}}, {"2024/"});
         },
         true, false},
        {"on the selected row",
         [&] {
             listing({{"a.txt", 10}, {"b.txt", 20}}, {"2024/"});
             state().setSelectedObjectKeys({"b.txt"});
         },
         [] {}, false, false},
    };
    for (const char* language : {"zh", "en"}) {
        build(QString::fromLatin1(language));
        view = qobject_cast<QAbstractItemView*>(table());
        ASSERT_NE(view, nullptr);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + language);
            state().setSelectedObjectKeys({});
            c.setUp();
            settle();
            sidebar().setFocus(Qt::OtherFocusReason);
            settle();
            view->setFocus(Qt::TabFocusReason);
            settle();
            c.thenKeys();
            settle();
            ASSERT_EQ(QApplication::focusWidget(), view);
            // The keyboard's row; the first where a new listing left none.
            const QModelIndex current =
                view->currentIndex().isValid() ? view->currentIndex() : view->model()->index(0, 0);
            if (!c.wholeTable) {
                ASSERT_TRUE(current.isValid());
                EXPECT_EQ(view->selectionModel()->isRowSelected(current.row(), {}), !c.ringed);
            }
            const QRect area = c.wholeTable ? inWindow(view->viewport())
                                            : inWindow(view->viewport(),
                                                       SelectionBand::rowBand(*view, current).toAlignedRect());
            window().setAttribute(Qt::WA_KeyboardFocusChange, false);
            const QImage byClick = window().grab().toImage();
            window().setAttribute(Qt::WA_KeyboardFocusChange, true);
            const QImage byKeys = window().grab().toImage();
            if (c.ringed) {
                EXPECT_GE(strongestChange(byClick, byKeys, area), 3.0);
                test::saveGrab(content().browser(), QStringLiteral("table-%1-%2")
                                                        .arg(QString::fromLatin1(language),
                                                             QString::fromLatin1(c.name).replace(u' ', u'-')));
            } else {
                EXPECT_LT(strongestChange(byClick, byKeys, area), 1.05);
            }
        }
    }
}

// The red Delete button of the confirmation shows a ring as clear as every other.
TEST_F(FocusRingTest, TheRedDeleteButtonShowsAClearRing)
{
    auto* presenter = qobject_cast<SheetPresenter*>(WindowContentFactory::standard().sheetPresenter(state(), content()));
    ASSERT_NE(presenter, nullptr);
    for (const char* language : {"zh", "en"}) {
        SCOPED_TRACE(language);
        L10n::setLanguageCode(QString::fromLatin1(language));
        AppStateTestAccess::showListing(state(), m_sample.photos.id, m_sample.photos.id, "", {{"b.txt", 20}});
        state().setSelectedObjectKeys({"b.txt"});
        state().setShowingDeleteConfirm(true);
        settle();
        auto* sheet = qobject_cast<DeleteConfirmSheet*>(presenter->sheet(SheetKind::deleteConfirm));
        ASSERT_NE(sheet, nullptr);
        QPushButton* remove = sheet->deleteButton();
        // Without the focus the keys are on Cancel, which is the state compared with.
        sheet->cancelButton()->setFocus(Qt::TabFocusReason);
        window().setAttribute(Qt::WA_KeyboardFocusChange);
        settle();
        const QImage without = window().grab().toImage();
        remove->setFocus(Qt::TabFocusReason);
        settle();
        EXPECT_GE(strongestChange(without, window().grab().toImage(), inWindow(remove)), 3.0);
        test::saveGrab(sheet, QString::fromLatin1(language));
        state().setShowingDeleteConfirm(false);
        settle();
    }
}

// Every stop of the settings sheet shows its ring: the one Shift+Tab reaches from OK,
// and each half of the language switch, the chosen one filled with the accent. A ring
// is as thick as every other and stands out from the fill it lies on at 3:1, not
// pale green on green.
TEST_F(FocusRingTest, TheSettingsSheetsStopsShowTheirRings)
{
    auto* presenter = qobject_cast<SheetPresenter*>(WindowContentFactory::standard().sheetPresenter(state(), content()));
    ASSERT_NE(presenter, nullptr);
    for (const char* language : {"zh", "en"}) {
        SCOPED_TRACE(language);
        L10n::setLanguageCode(QString::fromLatin1(language));
        state().setShowingAppSettings(true);
        settle();
        auto* sheet = qobject_cast<SettingsSheet*>(presenter->sheet(SheetKind::appSettings));
        ASSERT_NE(sheet, nullptr);
        QPushButton* ok = sheet->okButton();
        const auto grabWithFocusOn = [this](QWidget* widget) {
            widget->setFocus(Qt::TabFocusReason);
            window().setAttribute(Qt::WA_KeyboardFocusChange);
            settle();
            return window().grab().toImage();
        };

        const QImage atOk = grabWithFocusOn(ok);
        QTest::keyClick(ok, Qt::Key_Backtab);
        settle();
        QWidget* stop = QApplication::focusWidget();
        ASSERT_NE(stop, nullptr);
        ASSERT_NE(stop, ok);
        EXPECT_TRUE(sheet->isAncestorOf(stop));
        EXPECT_GE(strongestChange(atOk, window().grab().toImage(), inWindow(stop)), 3.0)
            << stop->metaObject()->className();

        QWidget* languages = sheet->page()->findChild<QWidget*>(QStringLiteral("languages"));
        ASSERT_NE(languages, nullptr);
        for (QPushButton* half : languages->findChildren<QPushButton*>()) {
            SCOPED_TRACE(half->text().toStdString());
            const QImage without = grabWithFocusOn(ok);
            const QImage with = grabWithFocusOn(half);
            const QRect area = inWindow(half);
            EXPECT_GE(strongestChange(without, with, area), 3.0);
            // Across the half's left edge at mid-height: the ring, as deep as every
            // other (its antialiased edges included), then the half's own fill.
            const int y = area.center().y();
            const QColor fill = with.pixelColor(area.left() + 8, y);
            int depth = 0;
            double againstFill = 1;
            for (int x = area.left(); x < area.left() + 8; ++x) {
                if (test::contrast(with.pixelColor(x, y), without.pixelColor(x, y)) >= 1.5) {
                    ++depth;
                    againstFill = std::max(againstFill, test::contrast(with.pixelColor(x, y), fill));
                }
            }
            EXPECT_GE(depth, static_cast<int>(FocusRing::width));
            EXPECT_GE(againstFill, 3.0) << "fill " << fill.name().toStdString();
            test::saveGrab(languages, QString::fromLatin1(language) + QLatin1Char('-') + half->objectName());
        }
        state().closeAllSheets();
        settle();
    }
}

// The sheets that opened with nothing visibly focused open with a control that shows
// the keyboard's ring: a field, or the button Return presses.
TEST_F(FocusRingTest, SheetsOpenWithAVisiblyFocusedControl)
{
    auto* presenter = qobject_cast<SheetPresenter*>(WindowContentFactory::standard().sheetPresenter(state(), content()));
    ASSERT_NE(presenter, nullptr);
    showObject();
    const struct {
        const char* name;
        SheetKind kind;
        std::function<void()> open;
    } sheets[] = {
        {"metadata", SheetKind::editMetadata, [this] { state().startEditMetadata(); }},
        {"share", SheetKind::share, [this] { state().setShowingShareSheet(true); }},
        {"settings", SheetKind::appSettings, [this] { state().setShowingAppSettings(true); }},
        {"upload conflict", SheetKind::uploadConflict,
         [this] {
             AppStateTestAccess::parkUpload(state(), {m_files.write(QStringLiteral("b.txt"), "b").toStdString()}, "",
                                            {"b.txt"}, m_sample.photos.id);
             state().setShowingUploadConflict(true);
         }},
    };
    for (const char* language : {"zh", "en"}) {
        L10n::setLanguageCode(QString::fromLatin1(language));
        for (const auto& sheet : sheets) {
            SCOPED_TRACE(std::string(sheet.name) + " " + language);
            // Opened by a click, which hides every ring until the keyboard moves.
            window().setAttribute(Qt::WA_KeyboardFocusChange, false);
            sheet.open();
            settle();
            QWidget* shown = presenter->sheet(sheet.kind);
            ASSERT_NE(shown, nullptr);
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            EXPECT_TRUE(shown->isAncestorOf(focus)) << focus->metaObject()->className();
            EXPECT_NE(focus->focusPolicy() & Qt::TabFocus, 0) << focus->metaObject()->className();
            EXPECT_TRUE(window().testAttribute(Qt::WA_KeyboardFocusChange));
            test::saveGrab(shown, QString::fromLatin1(sheet.name).replace(u' ', u'-') + QLatin1Char('-') +
                                      QString::fromLatin1(language));
            state().closeAllSheets();
            settle();
        }
    }
}

}  // namespace
}  // namespace tarn
