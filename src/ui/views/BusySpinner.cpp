/*
 * Shows an eight-spoke wait indicator that steps round in jumps instead of turning smoothly. A
 * looping animation with 8 × 90 = 720 ms per turn turns its progress into a step index. paintEvent
 * lights that step's spoke brightest and fades the others by how far behind they are. start and
 * stop pair the animation with showing and hiding the widget, which starts hidden.
 */
#include "ui/views/BusySpinner.h"

#include "app/text/L10n.h"
#include "ui/theme/LoopingAnimation.h"
#include "ui/theme/TarnTheme.h"
#include "ui/views/AccessibleFactory.h"

#include <QAccessibleWidget>
#include <QPainter>

#include <cmath>

namespace tarn {
namespace {

// Drawn motion that says "wait": a screen reader hears the word for it.
class BusySpinnerAccessible : public QAccessibleWidget {
public:
    explicit BusySpinnerAccessible(BusySpinner* view)
        : QAccessibleWidget(view, QAccessible::Animation)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        const QString text = QAccessibleWidget::text(t);
        return t == QAccessible::Name && text.isEmpty() ? L10n::t(QStringLiteral("a11y_busy")) : text;
    }
};

constexpr int kSpokes = 8;
constexpr int kStepMilliseconds = 90;

}  // namespace

BusySpinner::BusySpinner(QWidget* parent)
    : QWidget(parent)
    , m_turning(new LoopingAnimation(this, std::chrono::milliseconds(kStepMilliseconds * kSpokes), kSpokes,
                                     [](qreal turn) { return std::floor(turn * kSpokes) / kSpokes; },
                                     [this](qreal turn) {
                                         // The first lambda floors the turn to whole eighths: a
                                         // turn of 0.999 becomes 0.875, which gives step 7. A turn
                                         // of exactly 1 gives 8, and the remainder wraps it to 0.
                                         m_step = static_cast<int>(std::lround(turn * kSpokes)) % kSpokes;
                                         update();
                                     }))
{
    AccessibleFactory::install<BusySpinner, BusySpinnerAccessible>();
    setFixedSize(diameter, diameter);
    hide();
}

void BusySpinner::start()
{
    // A call while already spinning keeps the current phase and only makes sure the widget is
    // shown.
    if (!m_turning->isStarted()) {
        m_turning->start();
    }
    show();
}

void BusySpinner::stop()
{
    m_turning->stop();
    hide();
}

bool BusySpinner::isSpinning() const
{
    return m_turning->isStarted();
}

bool BusySpinner::isDrawingFrames() const
{
    return m_turning->isRunning();
}

QSize BusySpinner::sizeHint() const
{
    return {diameter, diameter};
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const QColor base = TarnTheme::color(ThemeColor::secondaryLabel);
    // One pixel less than the radius keeps the 2-pixel round caps inside the widget. Each spoke
    // runs from 45% of the radius to the full radius.
    const qreal outer = diameter / 2.0 - 1;
    for (int spoke = 0; spoke < kSpokes; ++spoke) {
        // The spoke at the current step is the brightest; the ones behind it fade.
        const int age = (m_step - spoke + kSpokes) % kSpokes;
        QColor color = base;
        color.setAlphaF(base.alphaF() * (1.0 - 0.8 * age / kSpokes));
        painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
        painter.save();
        painter.rotate(360.0 * spoke / kSpokes);
        painter.drawLine(QPointF(0, -outer * 0.45), QPointF(0, -outer));
        painter.restore();
    }
}

}  // namespace tarn
