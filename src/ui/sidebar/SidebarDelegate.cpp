/*
 * Paints the sidebar's group headers and rows, and turns clicks and tooltips on a bucket row's
 * star and gear into signals and tips. The static layout splits one row rectangle into the
 * selection, icon, text, star and gear boxes. paintRow, buttonAt and helpEvent all use layout, so
 * what is drawn is also what the pointer hits. editorEvent keeps the pressed button and its row in
 * m_pressedButton and m_pressedIndex from press to release. It emits starClicked or gearClicked
 * only when the release lands on the same button of the same row.
 */
#include "ui/sidebar/SidebarDelegate.h"

#include "app/text/L10n.h"
#include "ui/icons/MingCute.h"
#include "ui/sidebar/SidebarModel.h"
#include "ui/sidebar/SidebarTree.h"
#include "ui/theme/FocusRing.h"
#include "ui/theme/TarnTheme.h"
#include "ui/views/PlainText.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace tarn {
namespace {

constexpr int kContentInset = 18;  // icons and group titles start here
constexpr int kIconBox = 18;
constexpr int kIconPointSize = 14;
constexpr int kButtonBox = 18;
constexpr int kButtonPointSize = 12;
constexpr int kGearTrailing = 4;   // from the selection's right edge
constexpr int kStarToGear = 2;
constexpr int kTextToStar = 4;
constexpr int kTextTrailing = 6;
constexpr int kGroupBottomPadding = 5;
// A pixel above the usual 10, so that Chinese titles stay legible on a screen of
// ordinary density.
constexpr int kGroupFontSize = 11;
constexpr int kRowFontSize = 13;
constexpr qreal kButtonRingRadius = 5;

// Reads the row's kind from kindRole; painting, sizing, hit-testing and tooltips all branch on it.
SidebarNode::Kind kindOf(const QModelIndex& index)
{
    return static_cast<SidebarNode::Kind>(index.data(SidebarModel::kindRole).toInt());
}

// A glyph centred in a box, sharp at the painter's pixel ratio.
void paintIcon(QPainter* painter, const QString& name, qreal pointSize, const QColor& color, const QRect& box)
{
    // Centres the glyph's own size in the box, rounding down: a 14-pixel glyph in the 18-pixel box
    // starts 2 pixels in.
    const QSize size = MingCute::iconSize(pointSize);
    const QRect square(box.x() + (box.width() - size.width()) / 2, box.y() + (box.height() - size.height()) / 2,
                       size.width(), size.height());
    MingCute::icon(name, color).paint(painter, square);
}

// Whether the row is drawn as the focused selection (white text on the accent).
bool isEmphasized(const QStyleOptionViewItem& option)
{
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const bool active = option.state.testFlag(QStyle::State_Active);
    // The accent fill and white text need three things: a selected row, an active window and
    // keyboard focus in the view itself. Otherwise the selection uses the unemphasized colour.
    return selected && active && option.widget != nullptr && option.widget->hasFocus();
}

}  // namespace

// Example with a row from x 0 to 199, y 0 to 27 and selectionInset s. The icon is at (18, 5),
// 18×18, so the text starts at 42. With buttons, the gear's left is 178-s and the star's left is
// 158-s. The text then ends at 154-s, which leaves it 113-s pixels wide. Without buttons the text
// ends at 193-s.
SidebarDelegate::Layout SidebarDelegate::layout(const QRect& row, bool withButtons)
{
    Layout result;
    // Leaves one pixel above and below, and selectionInset on each side, so the rounded fill sits
    // inside the row.
    result.selection = row.adjusted(selectionInset, 1, -selectionInset, -1);
    const int centreY = row.center().y();
    const int iconX = row.left() + kContentInset;
    result.icon = QRect(iconX, centreY - kIconBox / 2 + 1, kIconBox, kIconBox);
    const int textLeft = result.icon.right() + 1 + 6;
    int textRight = result.selection.right() - kTextTrailing;
    if (withButtons) {
        const int gearRight = result.selection.right() - kGearTrailing;
        result.gear = QRect(gearRight - kButtonBox + 1, centreY - kButtonBox / 2 + 1, kButtonBox, kButtonBox);
        result.star = result.gear.translated(-(kButtonBox + kStarToGear), 0);
        textRight = result.star.left() - kTextToStar;
    }
    // Clamped at 0 so that a row too narrow for its buttons gives an empty text box, never a
    // negative width.
    result.text = QRect(textLeft, row.top(), std::max(0, textRight - textLeft + 1), row.height());
    return result;
}

SidebarDelegate::SidebarDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

void SidebarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The font, pen and antialiasing set below are undone by restore, so the painter the view
    // passes to other rows is left as it was.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (kindOf(index) == SidebarNode::Kind::group) {
        paintGroup(painter, option, index);
    } else {
        paintRow(painter, option, index);
    }
    painter->restore();
}

void SidebarDelegate::paintGroup(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QFont font = TarnTheme::font(kGroupFontSize, QFont::DemiBold);
    // The title starts where row icons start and ends where row text ends; with AlignBottom and
    // the bottom padding, it sits just above the group's first row.
    const QRect text = option.rect.adjusted(kContentInset, 0, -(selectionInset + kTextTrailing), -kGroupBottomPadding);
    painter->setFont(font);
    painter->setPen(TarnTheme::color(ThemeColor::secondaryLabel));
    const QString title = QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, text.width());
    painter->drawText(text, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, title);
}

void SidebarDelegate::paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const SidebarNode::Kind kind = kindOf(index);
    const bool isBucket = kind == SidebarNode::Kind::bucket;
    // Only bucket rows reserve room for the star and gear, so a favourite folder's name runs to
    // the trailing margin.
    const Layout parts = layout(option.rect, isBucket);
    const bool emphasized = isEmphasized(option);

    if (option.state.testFlag(QStyle::State_Selected)) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(parts.selection), selectionRadius, selectionRadius);
        painter->fillPath(shape, TarnTheme::color(emphasized ? ThemeColor::selectedContentBackground
                                                             : ThemeColor::unemphasizedSelectedContentBackground));
    }

    const QColor iconColor = TarnTheme::color(emphasized ? ThemeColor::selectedText : ThemeColor::secondaryLabel);
    paintIcon(painter, isBucket ? QStringLiteral("storage_fill") : QStringLiteral("folder.fill"), kIconPointSize,
              iconColor, parts.icon);

    const QFont font = TarnTheme::font(kRowFontSize);
    painter->setFont(font);
    painter->setPen(TarnTheme::color(emphasized ? ThemeColor::selectedText : ThemeColor::label));
    // Elided to the text box, so a long name ends in an ellipsis before the star rather than under
    // it.
    const QString text = QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, parts.text.width());
    painter->drawText(parts.text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);

    if (isBucket) {
        // A favourite's star is filled and orange; otherwise both buttons use a quiet colour, one
        // step darker on the emphasized accent.
        const bool favorite = index.data(SidebarModel::favoriteRole).toBool();
        const QColor quiet = TarnTheme::color(emphasized ? ThemeColor::secondaryLabel : ThemeColor::tertiaryLabel);
        paintIcon(painter, favorite ? QStringLiteral("star.fill") : QStringLiteral("star"), kButtonPointSize,
                  favorite ? TarnTheme::color(ThemeColor::systemOrange) : quiet, parts.star);
        paintIcon(painter, QStringLiteral("gearshape"), kButtonPointSize, quiet, parts.gear);

        // The button of the row the keyboard is on.
        const auto* tree = qobject_cast<const SidebarTree*>(option.widget);
        // The ring needs all of this: the widget is a SidebarTree, this row is its current row,
        // the ring is shown, and the keys are on the star or gear. With the keys on the row
        // itself, no ring is drawn here.
        if (tree != nullptr && tree->currentIndex() == index && FocusRing::isShown(tree) &&
            tree->focusedPart() != SidebarTree::Part::row) {
            const QRect button = tree->focusedPart() == SidebarTree::Part::star ? parts.star : parts.gear;
            // Grows the 18-pixel button box by 1.5 on each side, to a 21-pixel square for the
            // ring.
            FocusRing::paint(*painter, QRectF(button).adjusted(-1.5, -1.5, 1.5, 1.5), kButtonRingRadius,
                             emphasized ? TarnTheme::color(ThemeColor::selectedText) : FocusRing::color());
        }
    }
}

QSize SidebarDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The width follows the view's rect; only the height differs, between groupHeight for headers
    // and rowHeight for rows.
    return {option.rect.width(), kindOf(index) == SidebarNode::Kind::group ? groupHeight : rowHeight};
}

// Folder rows and headers have no buttons. A point in the gap between the star and gear hits
// neither.
SidebarDelegate::Button SidebarDelegate::buttonAt(const QStyleOptionViewItem& option, const QModelIndex& index,
                                                  const QPoint& position)
{
    if (kindOf(index) != SidebarNode::Kind::bucket) {
        return Button::none;
    }
    const Layout parts = layout(option.rect, true);
    if (parts.star.contains(position)) {
        return Button::star;
    }
    if (parts.gear.contains(position)) {
        return Button::gear;
    }
    return Button::none;
}

bool SidebarDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                  const QModelIndex& index)
{
    const QEvent::Type type = event->type();
    // Keyboard and other events go to the base class unchanged; only the three mouse events are
    // examined here.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease) {
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const Button button = buttonAt(option, index, mouse->position().toPoint());
    // A left press or double-click on a button is claimed (true), so the view does not select the
    // row. Any other press returns false and clears a press left over.
    if (type != QEvent::MouseButtonRelease) {
        // A press on a button is the button's: the row is not selected by it.
        if (button == Button::none || mouse->button() != Qt::LeftButton) {
            m_pressedButton = Button::none;
            return false;
        }
        m_pressedIndex = index;
        m_pressedButton = button;
        return true;
    }
    // The saved press is cleared before anything is decided, so no later release can use it.
    const Button pressed = m_pressedButton;
    const bool sameRow = m_pressedIndex == index;
    m_pressedButton = Button::none;
    m_pressedIndex = QPersistentModelIndex();
    if (pressed == Button::none) {
        return false;
    }
    // A press on the star that is released over the gear, or on another row, emits nothing. The
    // release is still claimed, because its press was.
    if (pressed == button && sameRow && mouse->button() == Qt::LeftButton) {
        emit(button == Button::star ? starClicked(index) : gearClicked(index));
    }
    return true;
}

bool SidebarDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                const QModelIndex& index)
{
    // Anything other than a tooltip request, or an invalid index, is handled by the base class.
    if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip || !index.isValid()) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    QString tip;
    switch (buttonAt(option, index, event->pos())) {
    case Button::star:
        tip = L10n::t(QStringLiteral("favorite"));
        break;
    case Button::gear:
        tip = L10n::t(QStringLiteral("settings"));
        break;
    case Button::none:
        // The whole name, when the row cuts it.
        if (kindOf(index) != SidebarNode::Kind::group) {
            const QString text = index.data().toString();
            const Layout parts = layout(option.rect, kindOf(index) == SidebarNode::Kind::bucket);
            if (QFontMetrics(TarnTheme::font(kRowFontSize)).horizontalAdvance(text) > parts.text.width()) {
                tip = text;
            }
        }
        break;
    }
    // Returns true in both cases so the base class shows no tip of its own. Passing option.rect
    // makes Qt hide the tip once the pointer leaves this row.
    if (tip.isEmpty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(event->globalPos(), PlainText::toolTip(tip), view->viewport(), option.rect);
    }
    return true;
}

}  // namespace tarn
