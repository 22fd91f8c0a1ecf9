/*
 * Draws placeholder rows while content loads: a column of rounded bars of varying width that
 * slowly fade between dim and full opacity. The constructor installs the accessible interface.
 * Only when animations are enabled does it start a LoopingAnimation, whose callback sets m_breath
 * and repaints. paintEvent applies m_breath as the painter's opacity over the bars that barRects
 * lays out.
 */
#include "ui/views/SkeletonListView.h"

#include "app/text/L10n.h"
#include "ui/theme/Animations.h"
#include "ui/theme/LoopingAnimation.h"
#include "ui/theme/TarnTheme.h"
#include "ui/views/AccessibleFactory.h"

#include <QAccessibleWidget>
#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace tarn {
namespace {

// Drawn motion that says "wait": a screen reader hears the word for it.
class SkeletonListViewAccessible : public QAccessibleWidget {
public:
    explicit SkeletonListViewAccessible(SkeletonListView* view)
        : QAccessibleWidget(view, QAccessible::Animation)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        const QString text = QAccessibleWidget::text(t);
        // A name set on the widget wins; an empty one falls back to the localised loading word.
        return t == QAccessible::Name && text.isEmpty() ? L10n::t(QStringLiteral("a11y_loading")) : text;
    }
};

constexpr qreal kTopInset = 6;
constexpr qreal kBarRadius = 5;
// The widths repeat every six rows: the seventh bar is 0.92 of the width again.
constexpr std::array<qreal, 6> kWidthFractions{0.92, 0.78, 0.85, 0.60, 0.88, 0.70};
constexpr qreal kDimmest = 0.55;
constexpr int kHalfBreathMs = 900;
// Frames each way: enough for so slow a change of grey.
constexpr int kBreathSteps = 6;

}  // namespace

SkeletonListView::SkeletonListView(int rows, qreal rowHeight, qreal spacing, QWidget* parent)
    : QWidget(parent)
    , m_rows(std::max(0, rows))
    , m_rowHeight(rowHeight)
    , m_spacing(spacing)
{
    AccessibleFactory::install<SkeletonListView, SkeletonListViewAccessible>();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Breathing never ends, so with animations off (tests) the bars simply stay at
    // full strength instead.
    if (Animations::enabled()) {
        m_breath = kDimmest;
        m_breathing = new LoopingAnimation(this, std::chrono::milliseconds(kHalfBreathMs * 2), kBreathSteps,
                                           LoopingAnimation::breath(QEasingCurve::InOutSine), [this](qreal rise) {
                                               // rise 0 gives opacity 0.55, rise 0.5 gives 0.775,
                                               // and rise 1 gives full strength.
                                               m_breath = kDimmest + (1.0 - kDimmest) * rise;
                                               update();
                                           });
        m_breathing->start();
    }
}

bool SkeletonListView::isDrawingFrames() const
{
    // Always false with animations off, as m_breathing is then never made.
    return m_breathing != nullptr && m_breathing->isRunning();
}

QList<QRectF> SkeletonListView::barRects() const
{
    QList<QRectF> rects;
    // A bar is 8 px shorter than its row, and a row under 8 px gives bars of no height.
    const qreal barHeight = std::max<qreal>(0, m_rowHeight - 8);
    qreal y = kTopInset;
    for (int i = 0; i < m_rows; ++i) {
        rects.append(QRectF(0, y, width() * kWidthFractions[static_cast<std::size_t>(i) % kWidthFractions.size()],
                            barHeight));
        // Bars are spaced by their own height plus the spacing: for a row height of 28 and spacing
        // 4, bars start at 6, 30 and 54.
        y += barHeight + m_spacing;
    }
    return rects;
}

QSize SkeletonListView::sizeHint() const
{
    const qreal barHeight = std::max<qreal>(0, m_rowHeight - 8);
    // Three rows of height 28 with spacing 4 give 6 + 60 + 8 = 74.
    const qreal height = kTopInset + m_rows * barHeight + std::max(0, m_rows - 1) * m_spacing;
    return {240, static_cast<int>(std::ceil(height))};
}

void SkeletonListView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_breath);
    for (const QRectF& bar : barRects()) {
        QPainterPath shape;
        shape.addRoundedRect(bar, kBarRadius, kBarRadius);
        painter.fillPath(shape, TarnTheme::color(ThemeColor::skeletonBar));
    }
}

}  // namespace tarn
