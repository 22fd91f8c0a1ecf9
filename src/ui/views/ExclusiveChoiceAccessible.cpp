/*
 * Makes push buttons placed directly in a marked holder read as radio buttons to a screen reader,
 * checked or not. holdChoices sets a dynamic property on the holder, and its first call also
 * installs a factory. That factory answers only for a QPushButton whose parent carries the
 * property. Other buttons get nullptr here and so fall through to other factories or Qt's default.
 */
#include "ui/views/ExclusiveChoiceAccessible.h"

#include <QAccessibleWidget>
#include <QLatin1StringView>
#include <QPushButton>

namespace tarn::ExclusiveChoiceAccessible {
namespace {

constexpr const char* kHoldsChoices = "tarnHoldsChoices";

class RadioChoice : public QAccessibleWidget {
public:
    explicit RadioChoice(QAbstractButton* button)
        : QAccessibleWidget(button, QAccessible::RadioButton)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        // A name set explicitly is used as it stands; only the fallback is built from the button's
        // text.
        if (t != QAccessible::Name || !widget()->accessibleName().isEmpty()) {
            return QAccessibleWidget::text(t);
        }
        // A "&" marks the access letter: not a word to be read.
        QString name = button()->text();
        return name.remove(QLatin1Char('&'));
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->isChecked();
        return state;
    }

    QStringList actionNames() const override
    {
        // A disabled button lists no action, so a screen reader cannot press it.
        return button()->isEnabled() ? QStringList{pressAction()} : QStringList();
    }

    void doAction(const QString& actionName) override
    {
        if (actionName == pressAction() && button()->isEnabled()) {
            button()->click();
        }
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

}  // namespace

void holdChoices(QWidget* holder)
{
    static const bool installed = [] {
        QAccessible::installFactory([](const QString& className, QObject* object) -> QAccessibleInterface* {
            // Asked at the class itself, so that a subclass's own interface comes first.
            if (className != QLatin1StringView(QPushButton::staticMetaObject.className())) {
                return nullptr;
            }
            auto* button = qobject_cast<QPushButton*>(object);
            const QObject* holder = button != nullptr ? button->parent() : nullptr;
            // The property is read when the interface is made, so the holder should be marked
            // before a reader first asks about its buttons.
            return holder != nullptr && holder->property(kHoldsChoices).toBool() ? new RadioChoice(button) : nullptr;
        });
        return true;
    }();
    Q_UNUSED(installed);
    holder->setProperty(kHoldsChoices, true);
}

}  // namespace tarn::ExclusiveChoiceAccessible
