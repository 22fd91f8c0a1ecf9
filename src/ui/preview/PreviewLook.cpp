/*
 * Small helpers that give the preview views the theme's look: colours as CSS strings, a palette
 * text colour, the translucent pill behind floating controls and that pill's buttons, and a
 * warm-up for a font. Colours are read from TarnTheme each time a helper is called, so a widget
 * keeps the colours it got at that moment.
 */
#include "ui/preview/PreviewLook.h"

#include "app/text/L10n.h"
#include "ui/icons/MingCute.h"
#include "ui/theme/TarnTheme.h"
#include "ui/views/RoundedPanel.h"

#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QTextLayout>
#include <QToolButton>
#include <QWidget>

namespace tarn::PreviewLook {

QString cssColor(const QColor& color)
{
    // The alpha is given with two decimals: alpha 224 gives alphaF of about 0.878, written as
    // "0.88".
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 2);
}

void setTextColor(QWidget* widget, ThemeColor role)
{
    // Both roles are set, WindowText for labels and Text for editors, so one call works for either
    // kind of widget.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, TarnTheme::color(role));
    palette.setColor(QPalette::Text, TarnTheme::color(role));
    widget->setPalette(palette);
}

void paintControlPill(QWidget* widget)
{
    // From kept pixels: the bar repaints as its page or zoom changes, and an
    // antialiased fill of its size would wait on Qt's painting threads.
    QPainter painter(widget);
    QColor fill = TarnTheme::color(ThemeColor::toolTipBackground);
    fill.setAlphaF(0.92f);
    // Half the height less one pixel, which gives a round end at each side; a bar 29 pixels high
    // gets a radius of 14.
    const qreal radius = (widget->height() - 1) / 2.0;
    RoundedPanel::paint(painter, widget->size(), widget->devicePixelRatioF(),
                        {radius, fill, {}, TarnTheme::color(ThemeColor::hairlineBorder), 1});
}

QToolButton* controlButton(const QString& icon, const QString& toolTipKey, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(MingCute::icon(icon, TarnTheme::color(ThemeColor::label)));
    button->setIconSize(MingCute::iconSize(13));
    button->setAutoRaise(true);
    button->setToolTip(L10n::t(toolTipKey));
    // The screen reader reads the same translated text as the tooltip.
    button->setAccessibleName(button->toolTip());
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void prepareFont(const QFont& font)
{
    QTextLayout sample(QStringLiteral("Ag 0123 xyz \u4E2D\u6587\u9884\u89C8"), font);
    sample.beginLayout();
    sample.createLine();
    sample.endLayout();
    // Drawn too, so that its glyphs are in the painter's cache.
    QImage scratch(128, 32, QImage::Format_ARGB32_Premultiplied);
    scratch.fill(Qt::transparent);
    QPainter painter(&scratch);
    sample.draw(&painter, QPointF());
}

}  // namespace tarn::PreviewLook
