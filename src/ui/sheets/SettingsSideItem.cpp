/*
 * Draws and drives one category entry of the settings list: a label coloured as chosen or not, a
 * rounded fill when chosen and an accent outline when focus came from the keyboard. A left-button
 * release inside the item or Space runs the click callback, and plain Up and Down run the step
 * callback with -1 or +1. A wrapper installed through AccessibleFactory shows the item to screen
 * readers as a page tab whose selected state follows isChosen and whose press action clicks it.
 * setChosen also moves the Tab stop, so only the chosen item takes Tab.
 */
#include "ui/sheets/SettingsSideItem.h"

#include "ui/theme/TarnTheme.h"
#include "ui/views/AccessibleFactory.h"
#include "ui/views/PlainText.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tarn {
namespace {

// One tab of the settings' pages, chosen or not, pressed as a click presses it.
class SettingsSideItemAccessible : public QAccessibleWidget {
public:
    explicit SettingsSideItemAccessible(SettingsSideItem* item)
        : QAccessibleWidget(item, QAccessible::PageTab)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        const QString text = QAccessibleWidget::text(t);
        // With no accessible name set on the widget, the label's title is used, so a reader never
        // hears an empty tab.
        return t == QAccessible::Name && text.isEmpty() ? item()->title() : text;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        // Read from the item on every query, so it follows setChosen without the wrapper keeping
        // any state.
        state.selected = item()->isChosen();
        return state;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& actionName) override
    {
        if (actionName == pressAction()) {
            item()->click();
        }
    }

private:
    // The wrapper is only constructed with a SettingsSideItem, so the widget is always one.
    SettingsSideItem* item() const { return static_cast<SettingsSideItem*>(widget()); }
};

}  // namespace

SettingsSideItem::SettingsSideItem(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    AccessibleFactory::install<SettingsSideItem, SettingsSideItemAccessible>();
    setFixedHeight(itemHeight);
    // Only a starting value: setChosen(false) at the end of the constructor turns focus off for an
    // item that is not chosen.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    m_label = new QLabel(title, this);
    m_label->setFont(TarnTheme::font(13));
    PlainText::apply(m_label);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 10, 0);
    layout->addWidget(m_label, 1, Qt::AlignVCenter);
    // m_chosen is already false, so nothing changes and no accessibility event is sent; only the
    // unchosen colour and NoFocus are applied.
    setChosen(false);
}

QString SettingsSideItem::title() const
{
    return m_label->text();
}

void SettingsSideItem::setChosen(bool chosen)
{
    // Compared before the assignment: only a real change notifies readers, while the focus policy
    // and palette are reapplied on every call.
    const bool changed = chosen != m_chosen;
    m_chosen = chosen;
    // As in a tab bar, only the chosen item is a Tab stop; the others are reached with Up and
    // Down.
    setFocusPolicy(chosen ? Qt::TabFocus : Qt::NoFocus);
    if (changed) {
        // A screen reader hears which page is now the chosen one.
        QAccessible::State selected;
        selected.selected = true;
        QAccessibleStateChangeEvent event(this, selected);
        QAccessible::updateAccessibility(&event);
    }
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, TarnTheme::color(chosen ? ThemeColor::label : ThemeColor::secondaryLabel));
    m_label->setPalette(palette);
    update();
}

void SettingsSideItem::click()
{
    // Copied: choosing may rebuild what holds this item.
    const std::function<void()> onClick = m_onClick;
    if (onClick) {
        onClick();
    }
}

void SettingsSideItem::paintEvent(QPaintEvent*)
{
    // Needs both focus and the keyboard reason recorded in focusInEvent, so focus gained by a
    // click draws no ring.
    const bool ring = hasFocus() && m_keyboardFocus;
    if (!m_chosen && !ring) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset keeps the 1-pixel antialiased outline inside the widget's rect, so its
    // edges are not clipped.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    if (m_chosen) {
        painter.fillPath(shape, TarnTheme::color(ThemeColor::selectedSideItem));
    }
    if (ring) {
        painter.setPen(QPen(TarnTheme::color(ThemeColor::controlAccent), 1));
        painter.drawPath(shape);
    }
}

void SettingsSideItem::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press makes the release come here too, even if the pointer has moved off the
    // item.
    event->accept();
}

void SettingsSideItem::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the item's rect cancels the click, as with a push button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        click();
    }
    event->accept();
}

void SettingsSideItem::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        click();
        return;
    }
    // The keypad flag is masked out, so the arrows on the numeric keypad count as plain too.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        // Copied: choosing rebuilds the page, not this item, but stays safe either way.
        const std::function<void(int)> onStep = m_onStep;
        if (onStep) {
            onStep(event->key() == Qt::Key_Up ? -1 : 1);
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsSideItem::focusInEvent(QFocusEvent* event)
{
    // The ring shows where the keyboard is, not where the pointer clicked.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QWidget::focusInEvent(event);
    update();
}

void SettingsSideItem::focusOutEvent(QFocusEvent* event)
{
    // m_keyboardFocus is not reset here, but hasFocus() is now false, so the repaint drops the
    // ring.
    QWidget::focusOutEvent(event);
    update();
}

}  // namespace tarn
