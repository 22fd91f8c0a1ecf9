#pragma once

#include <QAccessible>
#include <QLatin1StringView>
#include <QObject>

namespace tarn::AccessibleFactory {

// Makes `Interface` (constructed from a `Widget*`) what a screen reader is given for
// every widget of class `Widget`, from the first call on; a subclass without an
// interface of its own gets it too, one with its own gets that. A custom-painted
// widget calls this as it is made: its parts, role and states exist only in its
// painting, so Qt's generic interface would tell nothing of them.
template <class Widget, class Interface>
void install()
{
    static const bool installed = [] {
        QAccessible::installFactory([](const QString& className, QObject* object) -> QAccessibleInterface* {
            // Asked once per class from the object's own up to QObject: answered at
            // the class itself, so that a subclass's own interface comes first.
            if (className != QLatin1StringView(Widget::staticMetaObject.className())) {
                return nullptr;
            }
            auto* widget = qobject_cast<Widget*>(object);
            return widget != nullptr ? new Interface(widget) : nullptr;
        });
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace tarn::AccessibleFactory
