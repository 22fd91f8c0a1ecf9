#include "ui/UiTestSupport.h"
#include "ui/WindowFixture.h"
#include "ui/browser/ObjectBrowserView.h"
#include "ui/browser/StatusDotView.h"
#include "ui/window/MainWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#if defined(TARN_HAVE_XCB) && QT_CONFIG(xcb)
#include <xcb/xcb.h>
#define TARN_X11_CONNECTION 1
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

namespace tarn {
namespace {

// Every paint event a widget of one window receives while it lives.
class PaintLog : public QObject {
public:
    explicit PaintLog(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
    ~PaintLog() override { qApp->removeEventFilter(this); }
    PaintLog(const PaintLog&) = delete;
    PaintLog& operator=(const PaintLog&) = delete;

    struct Paint {
        QWidget* widget;
        QRegion region;
    };
    std::vector<Paint> paints;

    void clear() { paints.clear(); }
    int paintsOf(const QWidget* widget) const
    {
        return static_cast<int>(std::count_if(paints.begin(), paints.end(),
                                              [widget](const Paint& paint) { return paint.widget == widget; }));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->window() == m_window) paints.push_back({widget, static_cast<QPaintEvent*>(event)->region()});
        }
        return false;
    }

private:
    QWidget* m_window;
};

// What the screen shows of a widget: the window system's copy, not a new rendering.
QImage onScreen(QWidget* widget)
{
    const QPoint place = widget->mapTo(widget->window(), QPoint(0, 0));
    QScreen* screen = widget->window()->screen();
    return screen->grabWindow(widget->window()->winId(), place.x(), place.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The number of pixels in which two images differ by more than `tolerance` in a channel.
int differingPixels(const QImage& a, const QImage& b, int tolerance = 2)
{
    if (a.size() != b.size()) return a.width() * a.height() + 1;
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (!test::sameColor(a.pixelColor(x, y), b.pixelColor(x, y), tolerance)) ++differing;
        }
    }
    return differing;
}

// The dot as it is drawn when the panes behind it are repainted for it: a translucent
// widget that paints the dot alone.
class TranslucentDot : public QWidget {
public:
    TranslucentDot(QWidget* parent, QColor color) : QWidget(parent), m_color(color)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        StatusDotView::paintDot(painter, QRectF(rect()), m_color, 0);
    }

private:
    QColor m_color;
};

bool onAnXServer()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Whether the program shows frames ahead on this X server: built to, and the server
// has the Present extension.
bool framesCanBeShownAhead()
{
#if defined(TARN_X11_CONNECTION) && defined(TARN_HAVE_XCB_PRESENT)
    if (!onAnXServer()) return false;
    xcb_connection_t* connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const char name[] = "Present";
    xcb_query_extension_reply_t* reply = xcb_query_extension_reply(
        connection, xcb_query_extension(connection, sizeof name - 1, name), nullptr);
    const bool present = reply != nullptr && reply->present != 0;
    std::free(reply);
    return present;
#else
    return false;
#endif
}

// Lets the window paint what is due and waits until the screen shows it.
void repaintNow(QWidget* window)
{
    window->repaint();
    test::settle();
}

// A plain dark magenta widget shown over the dot (as a sheet's dimming or a bubble
// would be), a little larger than it; the window has painted it.
QWidget* coverInDarkMagenta(QWidget* dot)
{
    QWidget* window = dot->window();
    auto* cover = new QWidget(window);
    cover->setAutoFillBackground(true);
    QPalette palette = cover->palette();
    palette.setColor(QPalette::Window, Qt::darkMagenta);
    cover->setPalette(palette);
    cover->setGeometry(QRect(dot->mapTo(window, QPoint(0, 0)), dot->size()).adjusted(-2, -2, 2, 2));
    cover->show();
    cover->raise();
    test::settle();
    return cover;
}

class StatusDotViewTest : public test::WindowFixture {
protected:
    // The frames shown one at a time, unless a test asks for them ahead.
    StatusDotViewTest() { StatusDotView::setShowingAhead(false); }
    ~StatusDotViewTest() override { StatusDotView::setShowingAhead(true); }

    // The window opened and its dot breathing, past its first frame; null, a failure,
    // otherwise.
    StatusDotView* breathingDot()
    {
        auto* dot = openWindow().findChild<StatusDotView*>();
        if (dot == nullptr ||
            !QTest::qWaitFor([&] { return dot->isDrawingFrames() && dot->breath() > 0; }, 10000)) {
            ADD_FAILURE() << "no breathing dot";
            return nullptr;
        }
        return dot;
    }

    MainWindow& openWindow()
    {
        MainWindow& window = *launch().window();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        test::settle();
        return window;
    }
};

// Once every step of the breath has been drawn over what lies behind the dot, a frame
// is a copy of the step's pixels to the screen: no widget paints for it, the dot
// included, and the screen shows the dot as its own paint would.
TEST_F(StatusDotViewTest, AFrameOfTheBreathIsCopiedToTheScreenWithoutAPaint)
{
    test::ScopedAnimations on(true);
    MainWindow& window = openWindow();
    auto* dot = window.findChild<StatusDotView*>();
    ASSERT_NE(dot, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dot->isDrawingFrames(); }, 10000));
    // What opening the window started (the first listing, fades) has ended, and a
    // whole breath has gone by, each of its steps drawn.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dot->breath() > 0; }, 10000));
    test::settle();
    int shown = dot->framesShown();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dot->framesShown() >= shown + 2 * StatusDotView::breathSteps + 1; },
                                10000));

    PaintLog log(&window);
    const int copies = dot->backdropCopies();
    const int rendered = dot->framesRendered();
    EXPECT_GT(copies, 0) << "the dot was never drawn over a copy of what lies behind it";
    shown = dot->framesShown();
    const int fromServer = dot->framesFromServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dot->framesShown() >= shown + 3; }, 10000));
    for (const PaintLog::Paint& paint : log.paints) {
        ADD_FAILURE() << "a frame painted " << paint.widget->metaObject()->className();
    }
    EXPECT_EQ(dot->framesRendered(), rendered);
    EXPECT_EQ(dot->backdropCopies(), copies) << "what lies behind the dot was copied again for a frame";
    // An X server keeps the frames and copies them itself; elsewhere they go through
    // the window's pixels.
    EXPECT_EQ(dot->framesFromServer() - fromServer, onAnXServer() ? dot->framesShown() - shown : 0);
    const QImage copied = onScreen(dot);
    EXPECT_EQ(differingPixels(copied, dot->grab().toImage().convertToFormat(QImage::Format_RGB32)), 0);
}

// Where an X server shows frames it keeps, the window's own pixels keep up with them:
// when the server asks for the window again (a window over it went away), the dot
// shows the frame last shown, not one from before the server kept them.
TEST_F(StatusDotViewTest, AnExposedDotShowsTheFrameLastShown)
{
#ifdef TARN_X11_CONNECTION
    if (!onAnXServer()) GTEST_SKIP() << "needs an X server";
    test::ScopedAnimations on(true);
    StatusDotView* dot = breathingDot();
    ASSERT_NE(dot, nullptr);
    QWidget& window = *dot->window();
    // Every step drawn, and the server showing them.
    const int fromServer = dot->framesFromServer();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dot->framesFromServer() >= fromServer + 2 * StatusDotView::breathSteps + 1; }, 20000));

    struct Exposures : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Expose) ++count;
            return false;
        }
    } exposures;
    window.windowHandle()->installEventFilter(&exposures);
    xcb_connection_t* connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    // A frame may come between the exposure and the look at the screen: then again.
    bool compared = false;
    for (int attempt = 0; attempt < 10 && !compared; ++attempt) {
        const int shown = dot->framesShown();
        const int before = exposures.count;
        xcb_clear_area(connection, 1, static_cast<xcb_window_t>(window.winId()), 0, 0, 0, 0);
        xcb_flush(connection);
        ASSERT_TRUE(QTest::qWaitFor([&] { return exposures.count > before; }, 5000));
        test::settle();
        const QImage screen = onScreen(dot);
        const QImage drawn = dot->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (dot->framesShown() != shown) continue;
        compared = true;
        EXPECT_EQ(differingPixels(screen, drawn), 0) << "breath " << dot->breath();
    }
    EXPECT_TRUE(compared) << "a frame came in the way every time";
    window.windowHandle()->removeEventFilter(&exposures);
#else
    GTEST_SKIP() << "built without X11";
#endif
}

// A widget over the dot (a sheet's dimming, a bubble) stays over it: the frames are
// then painted, under it, rather than copied over it.
TEST_F(StatusDotViewTest, ADotUnderAnotherWidgetIsPaintedUnderIt)
{
    test::ScopedAnimations on(true);
    StatusDotView* dot = breathingDot();
    ASSERT_NE(dot, nullptr);
    test::settle();
    QWidget* cover = coverInDarkMagenta(dot);
    const int shown = dot->framesShown();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dot->framesShown() >= shown + 3; }, 10000));
    const QImage onTop = onScreen(dot);
    for (const QPoint at : {QPoint(0, 0), QPoint(StatusDotView::side / 2, StatusDotView::side / 2)}) {
        EXPECT_EQ(onTop.pixelColor(at), QColor(Qt::darkMagenta)) << onTop.pixelColor(at).name().toStdString();
    }
    delete cover;
}

// The different pictures the screen shows of the dot while `more` holds, until
// `enough` of them.
std::vector<QImage> picturesOnScreen(QWidget* dot, std::size_t enough, const std::function<bool()>& more)
{
    std::vector<QImage> seen;
    // Fewer than `enough` is the caller's to judge.
    (void)QTest::qWaitFor([&] {
        if (!more()) return true;
        const QImage now = onScreen(dot);
        if (std::none_of(seen.begin(), seen.end(),
                         [&](const QImage& before) { return differingPixels(now, before, 0) == 0; })) {
            seen.push_back(now);
        }
        return seen.size() >= enough;
    }, 10000);
    return seen;
}

// Left alone for a breath, the dot has the server show the next breaths' frames at
// their moments: the screen goes on breathing, with the very frames the program
// showed itself, while the program draws none.
TEST_F(StatusDotViewTest, ALeftAloneDotHasTheServerShowItsNextBreaths)
{
    if (!framesCanBeShownAhead()) GTEST_SKIP() << "needs an X server with the Present extension";
    test::ScopedAnimations on(true);
    StatusDotView* dot = breathingDot();
    ASSERT_NE(dot, nullptr);
    QWidget& window = *dot->window();
    test::settle();
    // Each step as the program shows it, a frame at a time.
    const std::vector<QImage> ownFrames =
        picturesOnScreen(dot, StatusDotView::breathSteps + 1, [] { return true; });
    ASSERT_EQ(ownFrames.size(), static_cast<std::size_t>(StatusDotView::breathSteps + 1));

    StatusDotView::setShowingAhead(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dot->isShowingAhead(); }, 15000));
    EXPECT_GE(dot->framesShownAhead(), 2 * StatusDotView::breathSteps);
    const int shown = dot->framesShown();
    const std::vector<QImage> serverFrames = picturesOnScreen(dot, 4, [&] { return dot->framesShown() == shown; });
    EXPECT_EQ(dot->framesShown(), shown) << "the program drew a frame of its own";
    EXPECT_GE(serverFrames.size(), 4U);
    for (std::size_t i = 0; i < serverFrames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(std::any_of(ownFrames.begin(), ownFrames.end(),
                                [&](const QImage& own) { return differingPixels(own, serverFrames[i], 0) == 0; }))
            << "a frame the program never showed";
    }
    test::saveGrab(&window);
}

// What the server was given ahead is taken back as soon as it would be wrong: a
// widget over the dot stays over it, and another status shows in its own colour,
// not in the frames given before.
TEST_F(StatusDotViewTest, FramesShownAheadAreTakenBackWhenTheyGoStale)
{
    if (!framesCanBeShownAhead()) GTEST_SKIP() << "needs an X server with the Present extension";
    test::ScopedAnimations on(true);
    StatusDotView::setShowingAhead(true);
    MainWindow& window = openWindow();
    auto* dot = window.findChild<StatusDotView*>();
    ASSERT_NE(dot, nullptr);
    const auto showingAhead = [&] { return QTest::qWaitFor([&] { return dot->isShowingAhead(); }, 15000); };
    ASSERT_TRUE(showingAhead());

    QWidget* cover = coverInDarkMagenta(dot);
    EXPECT_FALSE(dot->isShowingAhead());
    int shown = dot->framesShown();
    for (const QImage& picture : picturesOnScreen(dot, 1000, [&] { return dot->framesShown() < shown + 3; })) {
        EXPECT_EQ(picture.pixelColor(StatusDotView::side / 2, StatusDotView::side / 2), QColor(Qt::darkMagenta));
    }
    delete cover;

    ASSERT_TRUE(showingAhead());
    dot->update(StatusDotView::Status::error);
    test::settle();
    EXPECT_FALSE(dot->isShowingAhead());
    shown = dot->framesShown();
    for (const QImage& picture : picturesOnScreen(dot, 1000, [&] { return dot->framesShown() < shown + 3; })) {
        const QColor centre = picture.pixelColor(StatusDotView::side / 2, StatusDotView::side / 2);
        EXPECT_NEAR(centre.hsvHue(), StatusDotView::color(StatusDotView::Status::error).hsvHue(), 12)
            << centre.name().toStdString();
    }
}

TEST_F(StatusDotViewTest, EachStepOfTheBreathIsDrawnOnceThenCopied)
{
    test::ScopedAnimations on(true);
    StatusDotView* dot = breathingDot();
    ASSERT_NE(dot, nullptr);
    test::settle();

    const int copies = dot->backdropCopies();
    const int rendered = dot->framesRendered();
    // Two whole breaths: every step is shown at least twice.
    std::vector<int> shown(StatusDotView::breathSteps + 1, 0);
    qreal seen = dot->breath();
    int frames = dot->framesShown();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        if (dot->framesShown() > frames && dot->breath() != seen) {
            frames = dot->framesShown();
            seen = dot->breath();
            const std::optional<std::size_t> step = StatusDotView::stepOf(seen);
            if (step) ++shown[*step];
        }
        return std::all_of(shown.begin(), shown.end(), [](int times) { return times >= 2; });
    }, 20000));
    ASSERT_EQ(dot->backdropCopies(), copies) << "what lies behind the dot changed meanwhile";
    EXPECT_LE(dot->framesRendered() - rendered, StatusDotView::breathSteps + 1);

    // Another status is drawn in its own colour, not from the frames kept of the last.
    const int before = dot->framesRendered();
    dot->update(StatusDotView::Status::error);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dot->framesRendered() > before; }, 5000));
    const QColor centre = onScreen(dot).pixelColor(StatusDotView::side / 2, StatusDotView::side / 2);
    EXPECT_NEAR(centre.hsvHue(), StatusDotView::color(StatusDotView::Status::error).hsvHue(), 12)
        << centre.name().toStdString();
}

TEST_F(StatusDotViewTest, TheDotLooksAsIfThePanesBehindItWereRepaintedForIt)
{
    test::ScopedAnimations off(false);
    MainWindow& window = openWindow();
    auto* dot = window.findChild<StatusDotView*>();
    ASSERT_NE(dot, nullptr);
    repaintNow(&window);
    const QImage drawn = onScreen(dot);
    test::saveGrab(dot->parentWidget());
    test::saveGrab(dot->parentWidget(), QStringLiteral("2x"), 2.0);

    // The same place with a translucent dot in its stead, the panes repainted under it.
    QSizePolicy keep = dot->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    dot->setSizePolicy(keep);
    auto* twin = new TranslucentDot(dot->parentWidget(), dot->color());
    twin->setGeometry(dot->geometry());
    dot->hide();
    twin->show();
    repaintNow(&window);
    const QImage expected = onScreen(twin);

    EXPECT_EQ(differingPixels(drawn, expected), 0);
}

// A plain surface whose colour can change without anything else of it changing.
class Surface : public QWidget {
public:
    QColor color = Qt::darkRed;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color); }
};

TEST_F(StatusDotViewTest, WhatLiesBehindTheDotIsCopiedAgainWhenItChangesOrMoves)
{
    test::ScopedAnimations off(false);
    Surface surface;
    auto* row = new QHBoxLayout(&surface);
    auto* dot = new StatusDotView();
    row->addWidget(dot, 0, Qt::AlignLeft | Qt::AlignTop);
    surface.resize(120, 60);
    surface.show();
    surface.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&surface));
    repaintNow(&surface);
    EXPECT_EQ(onScreen(dot).pixelColor(0, 0), QColor(Qt::darkRed));

    // Repainted around the dot: the dot shows the new surface around it.
    surface.color = Qt::darkBlue;
    surface.update();
    EXPECT_TRUE(QTest::qWaitFor([&] { return onScreen(dot).pixelColor(0, 0) == QColor(Qt::darkBlue); }, 5000))
        << onScreen(dot).pixelColor(0, 0).name().toStdString();

    // Moved over a part that paints differently.
    const int copies = dot->backdropCopies();
    auto* stripe = new Surface();
    stripe->color = Qt::darkGreen;
    stripe->setParent(&surface);
    stripe->setGeometry(60, 0, 60, 60);
    stripe->lower();
    stripe->show();
    row->setContentsMargins(70, 10, 0, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return onScreen(dot).pixelColor(0, 0) == QColor(Qt::darkGreen); }, 5000))
        << onScreen(dot).pixelColor(0, 0).name().toStdString();
    EXPECT_EQ(dot->mapTo(&surface, QPoint(0, 0)), QPoint(70, 10));
    EXPECT_GT(dot->backdropCopies(), copies);

    // Repainted elsewhere, on both sides of the dot at once: nothing to copy again.
    auto* left = new QWidget(&surface);
    left->setGeometry(0, 40, 30, 10);
    auto* right = new QWidget(&surface);
    right->setGeometry(100, 0, 20, 8);
    left->show();
    right->show();
    test::settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen(dot).pixelColor(0, 0) == QColor(Qt::darkGreen); }, 5000));
    const int settled = dot->backdropCopies();
    PaintLog log(&surface);
    left->update();
    right->update();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.paintsOf(&surface) > 0; }, 5000));
    test::settle();
    EXPECT_EQ(dot->backdropCopies(), settled);
}


// How much a step of the breath changes the dot: the largest difference of one colour
// channel of one pixel between the two steps' drawings, over the backgrounds the dot
// sits on (the dark and the light theme's) and in every status colour.
int largestChange(qreal from, qreal to)
{
    int largest = 0;
    for (const QColor background : {QColor(45, 47, 49), QColor(30, 30, 30), QColor(246, 246, 246), QColor(Qt::white)}) {
        for (const auto status :
             {StatusDotView::Status::ready, StatusDotView::Status::busy, StatusDotView::Status::error}) {
            std::array<QImage, 2> drawn;
            for (std::size_t i = 0; i < drawn.size(); ++i) {
                drawn[i] = QImage(StatusDotView::side, StatusDotView::side, QImage::Format_RGB32);
                drawn[i].fill(background);
                QPainter painter(&drawn[i]);
                StatusDotView::paintDot(painter, QRectF(drawn[i].rect()), StatusDotView::color(status),
                                        i == 0 ? from : to);
            }
            for (int y = 0; y < StatusDotView::side; ++y) {
                for (int x = 0; x < StatusDotView::side; ++x) {
                    const QRgb a = drawn[0].pixel(x, y);
                    const QRgb b = drawn[1].pixel(x, y);
                    largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b))});
                }
            }
        }
    }
    return largest;
}

// The steps of the breath are even in what they change, not in the breath: none
// changes the dot more than the largest of seven even steps of the breath did (27),
// and none much less, so five steps each way look as smooth as those seven.
TEST(StatusDotBreath, EachStepChangesTheDotAboutAsMuch)
{
    const auto& levels = StatusDotView::breathLevels;
    EXPECT_EQ(levels.front(), 0.0);
    EXPECT_EQ(levels.back(), 1.0);
    for (std::size_t step = 1; step < levels.size(); ++step) {
        SCOPED_TRACE(step);
        const int change = largestChange(levels[step - 1], levels[step]);
        EXPECT_LE(change, 27);
        EXPECT_GE(change, 22);
    }
    // Where the curve reaches a level, the breath's course reaches its step.
    for (std::size_t step = 0; step < levels.size(); ++step) {
        EXPECT_EQ(StatusDotView::stepOf(levels[step]), step);
    }
    EXPECT_EQ(StatusDotView::stepOf((levels[1] + levels[2]) / 2), std::nullopt);
}

}  // namespace
}  // namespace tarn
