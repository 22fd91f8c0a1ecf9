#include "ui/browser/StatusDotView.h"

#include "app/text/L10n.h"
#include "ui/theme/Animations.h"
#include "ui/theme/LoopingAnimation.h"
#include "ui/theme/TarnTheme.h"
#include "ui/views/AccessibleFactory.h"
#include "ui/window/ServerFrameStrip.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QBackingStore>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace tarn {
namespace {

constexpr qreal kFaintestOpacity = 0.45;
constexpr qreal kSmallestGlow = 2.5;
constexpr qreal kWidestGlow = 5;
constexpr qreal kGlowOpacity = 0.9;

bool showingAhead = true;

// Hands the dot every paint of a widget in its window, which frames shown ahead would
// cover where it reaches the dot.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget* dot, std::function<void(const QWidget*, const QRegion&)> painted)
        : m_dot(dot)
        , m_painted(std::move(painted))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        const auto* widget = static_cast<const QWidget*>(watched);
        if (widget->window() == m_dot->window()) m_painted(widget, static_cast<QPaintEvent*>(event)->region());
        return false;
    }

private:
    QWidget* m_dot;
    std::function<void(const QWidget*, const QRegion&)> m_painted;
};

// A screen reader hears the status as words, what lies behind it (the tooltip's
// text) as the description, and can press the dot as a click does. It is the
// window's status bar to a reader, whose key for "read the status bar" finds it.
class StatusDotAccessible : public QAccessibleWidget {
public:
    explicit StatusDotAccessible(StatusDotView* dot)
        : QAccessibleWidget(dot, QAccessible::StatusBar)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return StatusDotView::statusName(dot()->status().value_or(StatusDotView::Status::ready));
        }
        if (t == QAccessible::Description) {
            // Only a description of its own: the tooltip may be markup.
            return widget()->accessibleDescription();
        }
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        return dot()->onClick ? QStringList{pressAction()} : QStringList();
    }

    void doAction(const QString& actionName) override
    {
        if (actionName == pressAction() && dot()->onClick) {
            dot()->onClick();
        }
    }

private:
    StatusDotView* dot() const { return static_cast<StatusDotView*>(widget()); }
};

}  // namespace

StatusDotView::StatusDotView(QWidget* parent)
    : QWidget(parent)
    , m_quietSince(std::chrono::steady_clock::now())
{
    AccessibleFactory::install<StatusDotView, StatusDotAccessible>();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // It paints every one of its pixels, so nothing behind it is repainted for a frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // One loop is a breath out and in, eased each way. It only adorns: it rests while
    // the window is in the background.
    if (Animations::enabled()) {
        m_breathing = new LoopingAnimation(this, std::chrono::milliseconds(breathMilliseconds * 2), breathSteps,
                                           &StatusDotView::breathCourse,
                                           [this](qreal course) {
                                               const qreal breath = breathLevels[static_cast<std::size_t>(
                                                   std::clamp(std::lround(course * breathSteps), 0L,
                                                              static_cast<long>(breathSteps)))];
                                               if (m_breath == breath) return;
                                               m_breath = breath;
                                               // Shown at once: a frame posted to the
                                               // event loop would wake it once more.
                                               showFrame();
                                           },
                                           LoopingAnimation::Watch::seenInActiveWindow);
        m_breathing->showAheadWith(
            std::chrono::milliseconds(breathMilliseconds * 4),
            [this](const std::vector<LoopingAnimation::Upcoming>& upcoming) { return showAhead(upcoming); },
            [this] { takeBackFramesAhead(); });
        m_breathing->start();
    }
    update(Status::ready);
    watchAncestors();
}

StatusDotView::~StatusDotView()
{
    // Its callbacks reach into what is let go of here.
    delete m_breathing;
}

std::optional<std::size_t> StatusDotView::stepOf(qreal breath)
{
    for (std::size_t step = 0; step < breathLevels.size(); ++step) {
        if (std::abs(breath - breathLevels[step]) <= 1e-9) return step;
    }
    return std::nullopt;
}

qreal StatusDotView::breathCourse(qreal progress)
{
    // The eased breath, placed between the two levels it lies between: the loop's even
    // steps of this are the levels, reached when the breath reaches them.
    static const std::function<qreal(qreal)> eased = LoopingAnimation::breath(Animations::easeInEaseOut());
    const qreal breath = std::clamp(eased(progress), 0.0, 1.0);
    const auto above = std::upper_bound(breathLevels.begin(), breathLevels.end(), breath);
    if (above == breathLevels.end()) return 1;
    const auto step = static_cast<qreal>(std::distance(breathLevels.begin(), above) - 1);
    const qreal low = *std::prev(above);
    return (step + (breath - low) / (*above - low)) / breathSteps;
}

bool StatusDotView::isBreathing() const
{
    return m_breathing != nullptr && m_breathing->isStarted();
}

bool StatusDotView::isDrawingFrames() const
{
    return m_breathing != nullptr && m_breathing->isRunning();
}

QColor StatusDotView::color(Status status)
{
    switch (status) {
    case Status::ready:
        return TarnTheme::brand();
    case Status::busy:
        return TarnTheme::color(ThemeColor::systemYellow);
    case Status::error:
        return TarnTheme::color(ThemeColor::systemRed);
    }
    return TarnTheme::brand();
}

void StatusDotView::update(Status status)
{
    if (m_status == status) {
        return;
    }
    m_status = status;
    clearFrames();
    QWidget::update();
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
}

QString StatusDotView::statusName(Status status)
{
    switch (status) {
    case Status::ready:
        return L10n::t(QStringLiteral("a11y_status_ready"));
    case Status::busy:
        return L10n::t(QStringLiteral("a11y_status_busy"));
    case Status::error:
        return L10n::t(QStringLiteral("a11y_status_error"));
    }
    return {};
}

QSize StatusDotView::sizeHint() const
{
    return {side, side};
}

QSize StatusDotView::minimumSizeHint() const
{
    return sizeHint();
}

void StatusDotView::paintDot(QPainter& painter, const QRectF& box, const QColor& color, qreal breath)
{
    const QPointF centre = box.center();
    const qreal radius = diameter / 2;
    // The glow fades out within the view, whose edges would cut it off.
    const qreal glow = std::min(kSmallestGlow + (kWidestGlow - kSmallestGlow) * breath, side / 2.0 - radius);
    const qreal opacity = 1 - (1 - kFaintestOpacity) * breath;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    QRadialGradient halo(centre, radius + glow);
    QColor inner = color;
    inner.setAlphaF(static_cast<float>(kGlowOpacity));
    QColor outer = color;
    outer.setAlphaF(0);
    halo.setColorAt(radius / (radius + glow), inner);
    halo.setColorAt(1, outer);
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawEllipse(centre, radius + glow, radius + glow);
    painter.setBrush(color);
    painter.drawEllipse(centre, radius, radius);
    painter.restore();
}

void StatusDotView::paintEvent(QPaintEvent*)
{
    // While its backdrop is copied the dot is not part of it.
    if (m_copying) return;
    // Also when the dot is rendered into a grab: being opaque, nothing is painted behind
    // it there either.
    if (m_backdrop.isNull() || m_backdrop.size() != size() * devicePixelRatioF()) copyBackdrop();
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const std::optional<std::size_t> step = stepOf(m_breath);
    if (!step) {
        // Between two steps (the loop gives none): drawn as it is.
        painter.drawImage(QPointF(0, 0), m_backdrop);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        paintDot(painter, QRectF(rect()), color(), m_breath);
        return;
    }
    QImage& frame = m_frames[*step];
    if (frame.isNull()) {
        frame = m_backdrop;
        QPainter onFrame(&frame);
        paintDot(onFrame, QRectF(rect()), color(), m_breath);
        ++m_framesRendered;
    }
    painter.drawImage(QPointF(0, 0), frame);
}

void StatusDotView::showFrame()
{
    ++m_framesShown;
    m_shownByStrip = false;
    if (!copyFrameToScreen()) {
        QWidget::repaint();
    }
}

bool StatusDotView::isShowingAhead() const
{
    return m_strip != nullptr && m_strip->isShowingAhead();
}

void StatusDotView::setShowingAhead(bool on)
{
    showingAhead = on;
}

int StatusDotView::showAhead(const std::vector<LoopingAnimation::Upcoming>& upcoming)
{
    // Only after a frame the server showed, at a place nothing covers, and once the
    // dot has been left alone for a breath: otherwise they would soon be taken back.
    if (!showingAhead || !m_shownByStrip || m_strip == nullptr ||
        std::chrono::steady_clock::now() - m_quietSince < std::chrono::milliseconds(breathMilliseconds * 2) ||
        coveredFromAbove()) {
        return 0;
    }
    std::vector<ServerFrameStrip::Ahead> frames;
    frames.reserve(upcoming.size());
    for (const LoopingAnimation::Upcoming& frame : upcoming) frames.push_back({frame.step, frame.due});
    const int taken = m_strip->showAhead(m_stripAt, m_stripStep, frames);
    if (taken > 0) {
        m_framesShownAhead += taken;
        if (m_paintWatch == nullptr) {
            m_paintWatch = std::make_unique<PaintWatch>(this, [this](const QWidget* widget, const QRegion& region) {
                if (paintReaches(widget, region)) framesAheadWentStale();
            });
        }
    }
    return taken;
}

void StatusDotView::takeBackFramesAhead()
{
    m_quietSince = std::chrono::steady_clock::now();
    m_paintWatch.reset();
    if (m_strip != nullptr) m_strip->takeBack();
}

void StatusDotView::framesAheadWentStale()
{
    if (!isShowingAhead()) return;
    takeBackFramesAhead();
    if (m_breathing != nullptr) m_breathing->shownAheadTakenBack();
}

bool StatusDotView::copyFrameToScreen()
{
    // Only a step already drawn over what lies behind the dot, as it is now.
    const std::optional<std::size_t> step = stepOf(m_breath);
    if (!step || m_backdrop.isNull() || m_frames[*step].isNull() || !isVisible() || !updatesEnabled() ||
        coveredFromAbove()) {
        return false;
    }
    QWidget* top = window();
    QBackingStore* store = top->backingStore();
    QWindow* handle = top->windowHandle();
    if (store == nullptr || handle == nullptr || !handle->isExposed() || store->paintDevice() == nullptr ||
        store->paintDevice()->devType() != QInternal::Image) {
        return false;
    }
    const QImage& frame = m_frames[*step];
    auto* image = static_cast<QImage*>(store->paintDevice());
    // The window's pixels are at its scale as it is now, which a backdrop copied at
    // another would not be (the widget's own scale is a lookup of its screen).
    const qreal ratio = image->devicePixelRatio();
    const QRect place(mapTo(top, QPoint(0, 0)), size());
    const QRect target(QPoint(qRound(place.x() * ratio), qRound(place.y() * ratio)), frame.size());
    // Pixel for pixel, as the paint event draws it (CompositionMode_Source).
    if (image->format() != frame.format() || frame.devicePixelRatio() != ratio || frame.size() != size() * ratio ||
        !image->rect().contains(target)) {
        return false;
    }
    // Into the window's pixels as well, which Qt shows again after an exposure.
    store->beginPaint(QRegion(place));
    const auto rowBytes = static_cast<std::size_t>(frame.width()) * 4;
    for (int y = 0; y < frame.height(); ++y) {
        std::memcpy(image->scanLine(target.y() + y) + static_cast<std::size_t>(target.x()) * 4,
                    frame.constScanLine(y), rowBytes);
    }
    store->endPaint();
    if (ServerFrameStrip* strip = serverFrames(top, frame)) {
        const int index = static_cast<int>(*step);
        if (!strip->holds(index)) strip->put(index, frame);
        strip->show(index, target.topLeft());
        ++m_framesFromServer;
        m_shownByStrip = true;
        m_stripAt = target.topLeft();
        m_stripStep = index;
        return true;
    }
    store->flush(QRegion(place), handle);
    return true;
}

ServerFrameStrip* StatusDotView::serverFrames(QWidget* top, const QImage& frame)
{
    const StripFor wanted{top->internalWinId(), frame.size(), frame.format()};
    if (m_strip != nullptr && wanted == StripFor{m_strip->window(), m_strip->frameSize(), m_strip->format()}) {
        return m_strip.get();
    }
    // Asking the server costs a round trip: not again for a window it has no strip for.
    if (wanted == m_stripAsked) return nullptr;
    m_stripAsked = wanted;
    takeBackFramesAhead();
    m_strip = ServerFrameStrip::create(top, frame.size(), breathSteps + 1, frame.format());
    return m_strip.get();
}

void StatusDotView::clearFrames()
{
    // The server's frames are put anew: none of the old may be shown ahead.
    framesAheadWentStale();
    m_frames.fill(QImage());
    if (m_strip != nullptr) m_strip->forget();
}

bool StatusDotView::coveredFromAbove() const
{
    // Asked every frame: each level is walked from the top of its stack down to the
    // widget that leads to the dot, the dot's place carried along.
    const QWidget* towardsDot = this;
    QRect place = rect();
    for (const QWidget* parent = parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
        place.translate(towardsDot->pos());
        const QObjectList& children = parent->children();
        for (auto child = children.crbegin(); child != children.crend() && *child != towardsDot; ++child) {
            if (!(*child)->isWidgetType()) continue;
            const auto* sibling = static_cast<const QWidget*>(*child);
            if (!sibling->isWindow() && sibling->isVisible() && sibling->geometry().intersects(place)) {
                return true;
            }
        }
        if (parent->isWindow()) break;
        towardsDot = parent;
    }
    return false;
}

// Paints what a repaint of the window would paint at the dot's place before the dot:
// each widget from the window down to the dot's parent, and on each level the
// children stacked below the one that leads to the dot (with their own children);
// not what is stacked above the dot, which is painted over it as before.
void StatusDotView::copyBackdrop()
{
    const qreal ratio = devicePixelRatioF();
    // In the form of the window's own pixels, so that a frame is copied as it is.
    QImage::Format format = QImage::Format_ARGB32_Premultiplied;
    if (QBackingStore* store = window()->backingStore();
        store != nullptr && store->paintDevice() != nullptr && store->paintDevice()->devType() == QInternal::Image) {
        const QImage::Format windowFormat = static_cast<const QImage*>(store->paintDevice())->format();
        if (windowFormat == QImage::Format_RGB32 || windowFormat == QImage::Format_ARGB32_Premultiplied) {
            format = windowFormat;
        }
    }
    QImage backdrop(size() * ratio, format);
    backdrop.setDevicePixelRatio(ratio);
    backdrop.fill(Qt::transparent);
    for (const QPointer<QWidget>& beneath : m_beneath) {
        if (beneath) beneath->removeEventFilter(this);
    }
    m_beneath.clear();
    m_copying = true;
    // A widget leaves out its opaque children when it paints, and the dot would be one.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Paints the part of `widget` at `place` (in its own coordinates) into the backdrop.
    const auto paint = [&backdrop](QWidget* widget, const QRect& place, QWidget::RenderFlags flags) {
        const QRect part = place & widget->rect();
        if (!part.isEmpty()) widget->render(&backdrop, part.topLeft() - place.topLeft(), QRegion(part), flags);
    };
    for (auto ancestor = m_ancestors.rbegin(); ancestor != m_ancestors.rend(); ++ancestor) {
        QWidget* widget = ancestor->data();
        if (widget == nullptr) continue;
        const QRect place(mapTo(widget, QPoint(0, 0)), size());
        paint(widget, place, widget->isWindow() ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
        const QObject* towardsDot = std::next(ancestor) != m_ancestors.rend() ? std::next(ancestor)->data() : this;
        for (QObject* child : widget->children()) {
            if (child == towardsDot) break;
            auto* sibling = qobject_cast<QWidget*>(child);
            if (sibling == nullptr || sibling->isWindow() || !sibling->isVisible() ||
                !sibling->geometry().intersects(place)) {
                continue;
            }
            paint(sibling, place.translated(-sibling->pos()), QWidget::DrawChildren);
            sibling->installEventFilter(this);
            m_beneath.emplace_back(sibling);
        }
    }
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    m_copying = false;
    m_backdrop = std::move(backdrop);
    clearFrames();
    ++m_backdropCopies;
}

void StatusDotView::forgetBackdrop()
{
    m_backdrop = QImage();
    clearFrames();
}

void StatusDotView::watchAncestors()
{
    for (const QPointer<QWidget>& ancestor : m_ancestors) {
        if (ancestor) ancestor->removeEventFilter(this);
    }
    m_ancestors.clear();
    for (QWidget* ancestor = parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        m_ancestors.emplace_back(ancestor);
        if (ancestor->isWindow()) break;
    }
    forgetBackdrop();
}

bool StatusDotView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        watchAncestors();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        forgetBackdrop();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool StatusDotView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        watchAncestors();
        break;
    case QEvent::Move:
        // The window moving on the screen moves nothing within it.
        if (!static_cast<QWidget*>(watched)->isWindow()) forgetBackdrop();
        break;
    case QEvent::Resize:
        forgetBackdrop();
        break;
    case QEvent::Paint:
        // A widget repainted around the dot may have changed what lies behind it. It
        // paints around the dot, never under it, so what tells is whether it painted
        // the pixels next to the dot; and the dot is not repainted with it unless its
        // own place was dirty too, so it asks for that itself.
        if (!m_copying && !m_backdrop.isNull() &&
            paintReaches(static_cast<QWidget*>(watched), static_cast<QPaintEvent*>(event)->region())) {
            forgetBackdrop();
            QWidget::update();
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool StatusDotView::paintReaches(const QWidget* widget, const QRegion& region) const
{
    const QRect place(widget->mapFrom(window(), mapTo(window(), QPoint(0, 0))), size());
    return region.intersects(place.adjusted(-1, -1, 1, 1));
}

void StatusDotView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (onClick) {
        onClick();
    }
}

void StatusDotView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Colours are looked up when painting; a new palette or style only needs a repaint.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // forgetBackdrop() also forgets the frames, whose colours may be new.
        forgetBackdrop();
        QWidget::update();
    }
}

}  // namespace tarn
