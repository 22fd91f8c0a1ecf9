/*
 * A widget that paints a rounded panel behind its content: filled with the text background colour,
 * or another colour set later, and outlined with a one-pixel hairline. around() wraps a widget in
 * a new surface with an even inset on all four sides.
 */
#include "ui/preview/PreviewSurface.h"

#include "ui/theme/TarnTheme.h"
#include "ui/views/RoundedPanel.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tarn {

PreviewSurface::PreviewSurface(QWidget* parent)
    : QWidget(parent)
    , m_fill(TarnTheme::color(ThemeColor::textBackground))
{
}

PreviewSurface* PreviewSurface::around(QWidget* content, int inset)
{
    // Made without a parent; it becomes a child only when the caller places it.
    auto* surface = new PreviewSurface();
    auto* layout = new QVBoxLayout(surface);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(0);
    layout->addWidget(content);
    return surface;
}

void PreviewSurface::setFillColor(const QColor& color)
{
    m_fill = color;
    update();
}

void PreviewSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    RoundedPanel::Look look;
    look.radius = cornerRadius;
    look.fill = m_fill;
    // The outline colour is read from the theme at each paint, while the fill stays whatever was
    // stored last, so only setFillColor changes the fill.
    look.outline = TarnTheme::color(ThemeColor::hairlineBorder);
    look.outlineWidth = 1;
    RoundedPanel::paint(painter, size(), devicePixelRatioF(), look);
}

}  // namespace tarn
