/*
 * Paints one image scaled to fit and centred, at an opacity that fades between a rest and a hover
 * alpha. Entering or leaving, or an owner's setHovered call, replaces any running fade with a
 * linear animation whose steps store the alpha and repaint. A left-button release inside runs the
 * optional click action, also offered as the accessible press action, and the wheel goes to the
 * scroll target's viewport.
 */
#include "ui/sidebar/HoverFadeLogoView.h"

#include "app/text/L10n.h"
#include "ui/theme/Animations.h"
#include "ui/views/AccessibleFactory.h"

#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <utility>

namespace tarn {
namespace {

class HoverFadeLogoAccessible : public QAccessibleWidget {
public:
    explicit HoverFadeLogoAccessible(HoverFadeLogoView* logo)
        : QAccessibleWidget(logo)
    {
    }

    // With a click action the logo reads as a link with a press action; without one, as a graphic
    // with no actions.
    QAccessible::Role role() const override { return logo()->hasOnClick() ? QAccessible::Link : QAccessible::Graphic; }

    QString text(QAccessible::Text t) const override
    {
        const QString text = QAccessibleWidget::text(t);
        // An empty name falls back to the translated a11y_maker_site string.
        return t == QAccessible::Name && text.isEmpty() ? L10n::t(QStringLiteral("a11y_maker_site")) : text;
    }

    QStringList actionNames() const override
    {
        return logo()->hasOnClick() ? QStringList{pressAction()} : QStringList();
    }
    void doAction(const QString& actionName) override
    {
        if (actionName == pressAction()) {
            logo()->click();
        }
    }

private:
    HoverFadeLogoView* logo() const { return static_cast<HoverFadeLogoView*>(widget()); }
};

}  // namespace

HoverFadeLogoView::HoverFadeLogoView(const QImage& image, QWidget* parent)
    : QWidget(parent)
    , m_image(image)
{
    AccessibleFactory::install<HoverFadeLogoView, HoverFadeLogoAccessible>();
    setAttribute(Qt::WA_Hover);
}

void HoverFadeLogoView::setOnClick(std::function<void()> onClick)
{
    m_onClick = std::move(onClick);
    if (m_onClick) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
}

void HoverFadeLogoView::setHovered(bool hovered)
{
    if (hovered == m_hovered) {
        return;
    }
    m_hovered = hovered;
    if (m_fade) {
        m_fade->stop();
    }
    auto* fade = new QVariantAnimation(this);
    // Starting from the current alpha keeps a reversal smooth: leaving halfway through a fade in,
    // at 0.09, fades from 0.09 down to 0.03 over a full 500 ms.
    fade->setStartValue(m_alpha);
    fade->setEndValue(hovered ? hoverAlpha : restAlpha);
    fade->setDuration(fadeMs);
    fade->setEasingCurve(QEasingCurve::Linear);
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& alpha) {
        m_alpha = alpha.toReal();
        update();
    });
    m_fade = fade;
    Animations::start(fade);
}

void HoverFadeLogoView::paintEvent(QPaintEvent*)
{
    if (m_image.isNull()) {
        return;
    }
    // Scaled to fit, centred, its proportions kept.
    QSizeF size = m_image.size();
    size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
    // A 200 by 100 image in an 80 by 80 view is drawn 80 by 40 at (0, 20).
    const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(m_alpha);
    painter.drawImage(target, m_image);
}

void HoverFadeLogoView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void HoverFadeLogoView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

void HoverFadeLogoView::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press keeps it from the parent and makes this widget the one that gets the
    // release.
    event->accept();
}

void HoverFadeLogoView::mouseReleaseEvent(QMouseEvent* event)
{
    // A press released outside the logo is a change of mind.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        click();
    }
    event->accept();
}

void HoverFadeLogoView::click()
{
    if (m_onClick) {
        // The copy is what runs, so the action may call setOnClick or delete the view without
        // destroying the function under way.
        const std::function<void()> onClick = m_onClick;
        onClick();
    }
}

void HoverFadeLogoView::wheelEvent(QWheelEvent* event)
{
    if (m_scrollTarget) {
        QCoreApplication::sendEvent(m_scrollTarget->viewport(), event);
    }
    // Accepted even without a target, so the wheel never reaches the logo's parent.
    event->accept();
}

}  // namespace tarn
