#include "ui/inspector/ActionTile.h"

#include "ui/icons/MingCute.h"
#include "ui/theme/TarnTheme.h"
#include "ui/views/RoundedPanel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStaticText>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tarn {

namespace {

constexpr qreal kIconPointSize = 15;
constexpr int kIconTitleSpacing = 3;
constexpr int kTitlePixelSize = 10;
constexpr int kTitleInset = 2;
constexpr qreal kCornerRadius = 8;
// A wrapped title's lines sit closer than the font's own line height (which has room
// for CJK ascenders twice over), so that two lines leave the icon clear of the edge.
constexpr qreal kWrappedLineStep = 1.2;

}  // namespace

ActionTile::ActionTile(const QString& title, const QString& iconName, bool destructive, QWidget* parent)
    : QAbstractButton(parent)
    , m_iconName(iconName)
    , m_destructive(destructive)
{
    setText(title);
    setToolTip(title);
    setAccessibleName(title);
    setFont(TarnTheme::font(kTitlePixelSize));
    setFixedHeight(tileHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

QSize ActionTile::sizeHint() const
{
    return {QFontMetrics(font()).horizontalAdvance(text()) + 12, tileHeight};
}

QStringList ActionTile::titleLines(int width) const
{
    // Laid out once a width: every paint of the row asks for every tile's lines, and
    // laying a title out shapes it against the font again.
    if (m_laid.width != width || m_laid.text != text() || m_laid.font != font()) {
        m_laid = Laid{width, text(), font(), layTitle(width), {}};
    }
    return m_laid.lines;
}

QStringList ActionTile::layTitle(int width) const
{
    const int textWidth = std::max(1, width - 2 * kTitleInset);
    const QFontMetrics metrics(font());
    const int room = tileHeight - MingCute::iconSize(kIconPointSize).height() - kIconTitleSpacing;
    const int maxLines = std::max(1, room / metrics.height());
    QTextLayout layout(text(), font());
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrapping);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(textWidth);
        if (lines.size() == maxLines - 1) {
            // The last line there is room for takes the rest, cut if it must be.
            lines.append(metrics.elidedText(text().mid(line.textStart()).trimmed(), Qt::ElideRight, textWidth));
            break;
        }
        lines.append(text().mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QSize ActionTile::minimumSizeHint() const
{
    // Four tiles share the row evenly; a title too long for its quarter is cut.
    return {40, tileHeight};
}

int ActionTile::rowLineCount() const
{
    int lines = static_cast<int>(titleLines(width()).size());
    if (parentWidget() != nullptr) {
        for (const ActionTile* tile : parentWidget()->findChildren<ActionTile*>(Qt::FindDirectChildrenOnly)) {
            if (tile->isVisible() || tile == this) {
                lines = std::max(lines, static_cast<int>(tile->titleLines(tile->width()).size()));
            }
        }
    }
    return lines;
}

int ActionTile::lineStep(int lines) const
{
    const int natural = QFontMetrics(font()).height();
    if (lines <= 1) {
        return natural;
    }
    return std::min(natural, static_cast<int>(std::ceil(font().pixelSize() * kWrappedLineStep)));
}

QRect ActionTile::iconRect() const
{
    return iconRect(rowLineCount());
}

QRect ActionTile::iconRect(int lines) const
{
    const QSize iconSize = MingCute::iconSize(kIconPointSize);
    const int contentHeight = iconSize.height() + kIconTitleSpacing + lines * lineStep(lines);
    const int top = std::max(0, (height() - contentHeight) / 2);
    return {QPoint((width() - iconSize.width()) / 2, top), iconSize};
}

void ActionTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    RoundedPanel::Look look;
    look.radius = kCornerRadius;
    look.fill = TarnTheme::color(ThemeColor::controlFill);
    if (isDown()) {
        look.overFill = TarnTheme::color(ThemeColor::controlPressedFill);
    } else if (m_hovered) {
        look.overFill = TarnTheme::color(ThemeColor::controlHoverFill);
    }
    if (hasFocus()) {
        look.outline = TarnTheme::color(ThemeColor::controlAccent);
        look.outlineWidth = 1.5;
    }
    RoundedPanel::paint(painter, size(), devicePixelRatioF(), look);

    const QColor color = TarnTheme::color(m_destructive ? ThemeColor::systemRed : ThemeColor::label);
    // The row's line count wraps every title of the row: once a paint.
    const int rowLines = rowLineCount();
    const QRect iconArea = iconRect(rowLines);
    const QStringList lines = titleLines(width());
    const int step = lineStep(rowLines);
    const QPixmap icon = MingCute::pixmap(m_iconName, kIconPointSize, color, devicePixelRatioF());
    painter.drawPixmap(iconArea.topLeft(), icon);
    painter.setPen(color);
    painter.setFont(font());
    // Each line centred on its step; the text of a line may reach a little past it.
    // The lines are drawn as laid out once, where drawText() would put them.
    if (m_laid.drawn.size() != lines.size()) {
        m_laid.drawn.clear();
        for (const QString& line : lines) {
            QStaticText drawn(line);
            drawn.setTextFormat(Qt::PlainText);
            drawn.setPerformanceHint(QStaticText::AggressiveCaching);
            drawn.prepare(QTransform(), font());
            m_laid.drawn.append(drawn);
        }
    }
    const int lineHeight = QFontMetrics(font()).height();
    const int box = width() - 2 * kTitleInset;
    int y = iconArea.bottom() + 1 + kIconTitleSpacing;
    for (const QStaticText& line : std::as_const(m_laid.drawn)) {
        const qreal x = kTitleInset + (box - line.size().width()) / 2;
        painter.drawStaticText(QPointF(x, y - (lineHeight - step) / 2), line);
        y += step;
    }
}

void ActionTile::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ActionTile::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace tarn
