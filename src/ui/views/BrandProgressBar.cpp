/*
 * Draws the thin brand progress bar and describes it to screen readers as a percent from 0 to 100.
 * The widget holds the raw fraction and an absent flag. Painting and the spoken percent both pass
 * the fraction through clamp, so any stored value shows as 0 to 1. The static paint overloads fill
 * in default colours and end in the five-argument one, which paintEvent uses and which list views
 * call with their own track. setFraction and setAbsent repaint and notify screen readers only on a
 * real change.
 */
#include "ui/views/BrandProgressBar.h"

#include "app/text/L10n.h"
#include "ui/theme/TarnTheme.h"
#include "ui/views/AccessibleFactory.h"

#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tarn {
namespace {

// The value interface gives a screen reader the percent as a number within a range, beside the
// spoken text.
class BrandProgressBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit BrandProgressBarAccessible(BrandProgressBar* bar)
        : QAccessibleWidget(bar, QAccessible::ProgressBar)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        // A name set on the widget wins; only an empty name falls back to the localized word.
        if (t == QAccessible::Name && text.isEmpty()) {
            text = L10n::t(QStringLiteral("a11y_progress"));
        } else if (t == QAccessible::Value) {
            // Fraction 0.425 gives lround(42.5) = 43, so "43%".
            text = QString::number(percent()) + QLatin1Char('%');
        }
        return text;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // An absent bar reads as invisible, so a screen reader skips it although the widget stays
        // shown.
        if (static_cast<BrandProgressBar*>(widget())->isAbsent()) {
            state.invisible = true;
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Without this, a request for the value interface would reach the base class and find
        // none.
        return type == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface*>(this)
                                                   : QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override { return percent(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    // A NaN fraction reads as 100, since clamp makes it full.
    int percent() const
    {
        const double fraction = static_cast<BrandProgressBar*>(widget())->fraction();
        return static_cast<int>(std::lround(BrandProgressBar::clamp(fraction) * 100));
    }
};

// A 4-pixel bar centred in the 14-pixel widget leaves 5 pixels above and below, room for the
// 3-pixel glow.
constexpr qreal kBarHeight = 4;
constexpr qreal kRadius = 2;
constexpr int kHeight = 14;
constexpr int kGlowReach = 3;

}  // namespace

BrandProgressBar::BrandProgressBar(QWidget* parent)
    : QWidget(parent)
{
    AccessibleFactory::install<BrandProgressBar, BrandProgressBarAccessible>();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void BrandProgressBar::setFraction(double fraction)
{
    // NaN never equals itself, so the second test stops a repeated NaN from counting as a change.
    if (fraction == m_fraction || (std::isnan(fraction) && std::isnan(m_fraction))) {
        return;
    }
    const long before = std::lround(clamp(m_fraction) * 100);
    m_fraction = fraction;
    update();
    // A screen reader hears whole percents, not every byte's step.
    if (const long now = std::lround(clamp(m_fraction) * 100); now != before) {
        QAccessibleValueChangeEvent changed(this, static_cast<int>(now));
        QAccessible::updateAccessibility(&changed);
    }
}

double BrandProgressBar::clamp(double fraction)
{
    // NaN is tested first: every comparison with NaN is false, so it would otherwise pass through
    // unchanged.
    if (std::isnan(fraction) || fraction >= 1) {
        return 1;
    }
    return fraction < 0 ? 0 : fraction;
}

QRectF BrandProgressBar::trackRect() const
{
    // With height 14 the track's top lies at y = 5.
    return {0, (height() - kBarHeight) / 2, static_cast<qreal>(width()), kBarHeight};
}

QRectF BrandProgressBar::barRect() const
{
    QRectF bar = trackRect();
    bar.setWidth(bar.width() * clamp(m_fraction));
    return bar;
}

QSize BrandProgressBar::sizeHint() const
{
    return {120, kHeight};
}

QSize BrandProgressBar::minimumSizeHint() const
{
    return {0, kHeight};
}

void BrandProgressBar::setAbsent(bool absent)
{
    if (absent == m_absent) {
        return;
    }
    m_absent = absent;
    update();
    // The event names only the flag that changed; a screen reader then asks state() for its new
    // value.
    QAccessible::State changed;
    changed.invisible = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void BrandProgressBar::paintEvent(QPaintEvent*)
{
    if (m_absent) {
        return;
    }
    QPainter painter(this);
    paint(painter, trackRect(), m_fraction);
}

void BrandProgressBar::paint(QPainter& painter, const QRectF& track, double fraction)
{
    paint(painter, track, fraction, TarnTheme::brand());
}

void BrandProgressBar::paint(QPainter& painter, const QRectF& track, double fraction, const QColor& fill)
{
    paint(painter, track, fraction, fill, TarnTheme::color(ThemeColor::brand, 0.2));
}

void BrandProgressBar::paint(QPainter& painter, const QRectF& track, double fraction, const QColor& fill,
                             const QColor& outline)
{
    // save and restore leave the caller's pen, brush and hints as they were, which matters for
    // delegates that paint many rows with one painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setPen(QPen(outline, 1));
    painter.setBrush(Qt::NoBrush);
    // Insetting by half a pixel puts the 1-pixel pen on pixel centres, inside the track.
    painter.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);

    QRectF bar = track;
    bar.setWidth(track.width() * clamp(fraction));
    // At zero fill only the outline is drawn, with no glow.
    if (bar.width() > 0) {
        painter.setPen(Qt::NoPen);
        // The glow: rings of the fill colour fading outwards, about 3 pixels wide.
        for (int ring = kGlowReach; ring >= 1; --ring) {
            const qreal spread = ring;
            QPainterPath glow;
            glow.addRoundedRect(bar.adjusted(-spread, -spread, spread, spread), kRadius + spread, kRadius + spread);
            QColor halo = fill;
            halo.setAlphaF(static_cast<float>(fill.alphaF() * 0.8 * 0.18 / ring));
            painter.fillPath(glow, halo);
        }
        QPainterPath filled;
        filled.addRoundedRect(bar, kRadius, kRadius);
        painter.fillPath(filled, fill);
    }
    painter.restore();
}

}  // namespace tarn
