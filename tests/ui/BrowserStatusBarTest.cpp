#include "ui/UiTestSupport.h"
#include "ui/browser/BreadcrumbBar.h"
#include "ui/browser/BrowserStatusBar.h"
#include "ui/views/BrandProgressBar.h"

#include "app/text/L10n.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace tarn {
namespace {

void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

// Whether any pixel of a widget's own painting differs from what lies behind it.
bool drawsAnything(QWidget* widget)
{
    if (widget->width() <= 0 || widget->height() <= 0) {
        return false;
    }
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                return true;
            }
        }
    }
    return false;
}

class BrowserStatusBarTest : public ::testing::Test {
protected:
    ~BrowserStatusBarTest() override { L10n::setLanguageCode(QStringLiteral("zh")); }
};

// The note and the progress bar come and go as the status asks, in either language,
// and take their room at the row's end (the note before the bar, 12 pixels apart;
// the breadcrumb keeps 16 pixels before them) without a Show or Hide
// event: what they draw changes, not whether they are shown. Neither draws anything
// nor is there for a screen reader while it has nothing to say.
TEST_F(BrowserStatusBarTest, TheNoteAndTheProgressComeAndGoWithoutShowingOrHiding)
{
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("zh")}) {
        SCOPED_TRACE(language.toStdString());
        L10n::setLanguageCode(language);
        BrowserStatusBar bar;
        bar.resize(900, BrowserStatusBar::barHeight);
        bar.breadcrumb()->setItems({{QStringLiteral("media"), ""}, {QStringLiteral("photos"), "photos/"}});
        bar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
        settle();
        QLabel* note = bar.note();
        BrandProgressBar* progress = bar.progressBar();
        // Each Show or Hide of a widget inside a shown window under the pointer costs the
        // window a round trip to the display server.
        test::EventCounter noteEvents(note, {QEvent::Show, QEvent::Hide});
        test::EventCounter progressEvents(progress, {QEvent::Show, QEvent::Hide});
        const int rowEnd = bar.width() - 16;
        const QString text = L10n::t(QStringLiteral("loading_to_end"), 300);

        for (const bool withNote : {false, true, false}) {
            for (const std::optional<double> fraction : {std::optional<double>(), std::optional<double>(0.4),
                                                         std::optional<double>()}) {
                SCOPED_TRACE(testing::Message() << (withNote ? "note" : "no note")
                                                << (fraction ? ", progress" : ", no progress"));
                bar.showNote(withNote ? text : QString());
                bar.showProgress(fraction);
                settle();
                test::saveGrab(&bar, QStringLiteral("%1-%2-%3")
                                         .arg(language, withNote ? QStringLiteral("note") : QStringLiteral("none"),
                                              fraction ? QStringLiteral("progress") : QStringLiteral("idle")));
                int end = rowEnd;
                if (fraction) {
                    EXPECT_EQ(progress->geometry().right() + 1, end);
                    EXPECT_EQ(progress->width(), BrowserStatusBar::progressWidth);
                    EXPECT_TRUE(drawsAnything(progress));
                    end -= BrowserStatusBar::progressWidth;
                } else {
                    EXPECT_FALSE(drawsAnything(progress));
                }
                QAccessibleInterface* progressAccessible = QAccessible::queryAccessibleInterface(progress);
                ASSERT_NE(progressAccessible, nullptr);
                EXPECT_EQ(progressAccessible->state().invisible, !fraction);
                QAccessibleInterface* noteAccessible = QAccessible::queryAccessibleInterface(note);
                ASSERT_NE(noteAccessible, nullptr);
                EXPECT_EQ(noteAccessible->state().invisible, !withNote);
                if (withNote) {
                    EXPECT_EQ(note->text(), text);
                    EXPECT_EQ(noteAccessible->text(QAccessible::Name), text);
                    EXPECT_EQ(note->geometry().right() + 1, end);
                    const int gap = fraction ? BrowserStatusBar::noteGap : 0;
                    EXPECT_EQ(note->width(), note->sizeHint().width());
                    EXPECT_GE(note->width() - gap, note->fontMetrics().horizontalAdvance(text));
                    EXPECT_LE(note->width() - gap, note->fontMetrics().horizontalAdvance(text) + 4);
                    EXPECT_TRUE(drawsAnything(note));
                    end -= note->width();
                } else {
                    EXPECT_TRUE(note->text().isEmpty());
                    EXPECT_EQ(note->width(), 0);
                    EXPECT_TRUE(noteAccessible->text(QAccessible::Name).isEmpty());
                    EXPECT_FALSE(drawsAnything(note));
                }
                EXPECT_LE(bar.breadcrumb()->geometry().right() + 1, end - 16);
            }
        }
        EXPECT_EQ(noteEvents.count, 0);
        EXPECT_EQ(progressEvents.count, 0);
    }
}

}  // namespace
}  // namespace tarn
