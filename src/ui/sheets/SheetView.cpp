#include "ui/sheets/SheetView.h"

#include "ui/icons/MingCute.h"
#include "ui/theme/TarnTheme.h"
#include "ui/views/ClosureButton.h"
#include "ui/views/AccessibleFactory.h"
#include "ui/views/PlainText.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>

#include <utility>

namespace tarn {
namespace {

class SheetAccessible : public QAccessibleWidget {
public:
    explicit SheetAccessible(SheetView* sheet)
        : QAccessibleWidget(sheet)
    {
    }

    QAccessible::Role role() const override
    {
        return static_cast<SheetView*>(widget())->isAlert() ? QAccessible::AlertMessage : QAccessible::Dialog;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // Nothing under the dimmed layer takes the keys while the sheet is open.
        state.modal = true;
        // Focused only when it has the keys itself: a sheet whose first field is its
        // focus proxy would say so as long as that field has them, and a reader then
        // hears two things focused and takes no note of the moves between fields.
        state.focused = QApplication::focusWidget() == widget();
        return state;
    }

    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty()) {
            if (const QLabel* title = static_cast<SheetView*>(widget())->titleLabel()) {
                text = title->text();
            }
        }
        return text;
    }
};

}  // namespace

SheetView::SheetView(QWidget* parent)
    : SheetView(tintAlpha, parent)
{
}

SheetView::SheetView(qreal tint, QWidget* parent)
    : TintedBlurView(tint, parent)
{
    AccessibleFactory::install<SheetView, SheetAccessible>();
    // The sheet takes the focus only when the presenter gives it; a click on its
    // background leaves the focus where it is (in a text field, typically).
    setFocusPolicy(Qt::NoFocus);
}

void SheetView::setDefaultButton(QPushButton* button, bool accented)
{
    if (m_defaultButton) {
        m_defaultButton->setDefault(false);
    }
    m_defaultButton = button;
    if (button != nullptr) {
        button->setDefault(accented);
    }
}

void SheetView::showEvent(QShowEvent* event)
{
    TintedBlurView::showEvent(event);
    if (m_alert) {
        // As a message box does: a screen reader reads the question out at once.
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

QLabel* SheetView::makeTitle(const QString& text)
{
    m_titleLabel = makeLabel(text, 18, false);
    return m_titleLabel;
}

QLabel* SheetView::makeLabel(const QString& text, int pixelSize, bool secondary, QWidget* parent)
{
    auto* label = new QLabel(text, parent != nullptr ? parent : this);
    label->setFont(TarnTheme::font(pixelSize));
    PlainText::apply(label);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, TarnTheme::color(secondary ? ThemeColor::secondaryLabel : ThemeColor::label));
    label->setPalette(palette);
    return label;
}

QPushButton* SheetView::makeButton(const QString& title, std::function<void()> action)
{
    auto* button = new ClosureButton(title, std::move(action), this);
    // Buttons never take the focus from the sheet's field; Return and Escape reach
    // them through the sheet.
    button->setFocusPolicy(Qt::TabFocus);
    button->setAutoDefault(false);
    return button;
}

void SheetView::styleAddButton(QPushButton* button)
{
    button->setIcon(MingCute::icon(QStringLiteral("plus.circle"), TarnTheme::color(ThemeColor::label)));
    button->setIconSize(MingCute::iconSize(13));
    button->setFlat(true);
    button->setFont(TarnTheme::font(12));
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::TabFocus);
}

QBoxLayout* SheetView::makeButtonRow(std::initializer_list<QPushButton*> buttons)
{
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addStretch(1);
    for (QPushButton* button : buttons) {
        row->addWidget(button);
    }
    return row;
}

void SheetView::keyPressEvent(QKeyEvent* event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (isReturn && modifiers == Qt::NoModifier) {
        // The button the keyboard is on is pressed, as in any dialog here: Return on
        // Cancel cancels. The default button takes Return from anywhere else.
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        if (focused != nullptr && isAncestorOf(focused) && focused->isEnabled() && focused->isVisibleTo(this)) {
            focused->click();
        } else if (m_defaultButton && m_defaultButton->isEnabled() && m_defaultButton->isVisibleTo(this)) {
            m_defaultButton->click();
        }
        // Return belongs to the sheet even while its default action is unavailable.
        event->accept();
        return;
    }
    TintedBlurView::keyPressEvent(event);
}

}  // namespace tarn
