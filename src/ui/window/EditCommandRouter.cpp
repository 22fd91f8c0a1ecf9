/*
 * Routes the standard edit commands to the focused widget, or to the nearest ancestor within its
 * window that has a public slot of the command's name, called through Qt's meta-object system.
 * perform() calls that slot. canPerform() finds the same widget and asks it: text widgets are
 * judged as their context menus would be, and others through a public can…() invokable when they
 * have one. A disabled widget always answers no, and an editable combo box stands for its line
 * edit.
 */
#include "ui/window/EditCommandRouter.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <optional>
#include <utility>

namespace tarn {

namespace {

// Each command's slot, and the invokable that says whether it can act now.
struct CommandNames {
    const char* slot;
    const char* question;
};

// The empty names after the switch are reached only for a value outside the enumerators.
CommandNames namesOf(EditCommandRouter::Command command)
{
    switch (command) {
    case EditCommandRouter::Command::cut:
        return {"cut()", "canCut()"};
    case EditCommandRouter::Command::copy:
        return {"copy()", "canCopy()"};
    case EditCommandRouter::Command::paste:
        return {"paste()", "canPaste()"};
    case EditCommandRouter::Command::selectAll:
        return {"selectAll()", "canSelectAll()"};
    }
    return {"", ""};
}

// Looks the signature up on the widget's dynamic class, so slots of subclasses count. A protected
// or private slot, or a signal of that name, gives an invalid method, and the search moves on to
// the parent.
QMetaMethod publicMethod(const QWidget* widget, const char* signature)
{
    const QMetaObject* meta = widget->metaObject();
    const int index = meta->indexOfMethod(signature);
    if (index < 0) {
        return {};
    }
    QMetaMethod method = meta->method(index);
    if (method.access() != QMetaMethod::Public || method.methodType() == QMetaMethod::Signal) {
        return {};
    }
    return method;
}

// The text of an editable combo box is its line edit's.
QWidget* editedWidget(QWidget* focus)
{
    if (auto* combo = qobject_cast<QComboBox*>(focus); combo != nullptr && combo->lineEdit() != nullptr) {
        return combo->lineEdit();
    }
    return focus;
}

// What a text widget can do, as its own context menu would offer it; none for a
// widget that is not one.
std::optional<bool> textCanPerform(EditCommandRouter::Command command, const QWidget* widget)
{
    using Command = EditCommandRouter::Command;
    if (const auto* field = qobject_cast<const QLineEdit*>(widget)) {
        // Any echo mode but Normal, such as Password, rules out cut and copy; paste and select all
        // do not depend on it.
        const bool shown = field->echoMode() == QLineEdit::Normal;
        switch (command) {
        case Command::cut:
            return shown && !field->isReadOnly() && field->hasSelectedText();
        case Command::copy:
            return shown && field->hasSelectedText();
        case Command::paste:
            return !field->isReadOnly();
        case Command::selectAll:
            return !field->text().isEmpty();
        }
    }
    // The same pair is read from either editor class.
    const auto text = [&]() -> std::optional<std::pair<bool, bool>> {  // {read-only, has a selection}
        if (const auto* editor = qobject_cast<const QTextEdit*>(widget)) {
            return std::pair(editor->isReadOnly(), editor->textCursor().hasSelection());
        }
        if (const auto* editor = qobject_cast<const QPlainTextEdit*>(widget)) {
            return std::pair(editor->isReadOnly(), editor->textCursor().hasSelection());
        }
        return std::nullopt;
    }();
    if (!text) {
        return std::nullopt;
    }
    const auto [readOnly, selected] = *text;
    switch (command) {
    case Command::cut:
        return !readOnly && selected;
    case Command::copy:
        return selected;
    case Command::paste:
        return !readOnly;
    case Command::selectAll:
        return true;
    }
    return false;
}

}  // namespace

bool EditCommandRouter::perform(Command command)
{
    return perform(command, QApplication::focusWidget());
}

bool EditCommandRouter::perform(Command command, QWidget* focus)
{
    const char* signature = namesOf(command).slot;
    // The window itself is tried before the isWindow check stops the walk, so the window's own
    // slot counts but no widget of a parent window does.
    for (QWidget* widget = editedWidget(focus); widget != nullptr; widget = widget->parentWidget()) {
        if (const QMetaMethod method = publicMethod(widget, signature); method.isValid()) {
            // The result says whether the call was made, not what the slot did; the first widget
            // with the slot ends the search.
            return method.invoke(widget, Qt::DirectConnection);
        }
        if (widget->isWindow()) {
            break;
        }
    }
    return false;
}

bool EditCommandRouter::canPerform(Command command)
{
    return canPerform(command, QApplication::focusWidget());
}

bool EditCommandRouter::canPerform(Command command, QWidget* focus)
{
    const CommandNames names = namesOf(command);
    for (QWidget* widget = editedWidget(focus); widget != nullptr; widget = widget->parentWidget()) {
        if (!publicMethod(widget, names.slot).isValid()) {
            if (widget->isWindow()) {
                break;
            }
            continue;
        }
        // For a text widget its own state decides, and any question invokable it has is not asked.
        if (const std::optional<bool> text = textCanPerform(command, widget)) {
            return *text && widget->isEnabled();
        }
        // Having the slot is enough without a question: a view with a public copy() but no
        // canCopy() reads as able whenever it is enabled.
        bool can = true;
        if (const QMetaMethod question = publicMethod(widget, names.question); question.isValid()) {
            question.invoke(widget, Qt::DirectConnection, Q_RETURN_ARG(bool, can));
        }
        return can && widget->isEnabled();
    }
    // A null focus also ends here, since editedWidget passes null through and the loop never runs.
    return false;
}

}  // namespace tarn
