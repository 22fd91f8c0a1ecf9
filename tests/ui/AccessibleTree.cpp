/*
 * Walks the accessible tree under a widget depth first through visit. visit skips invalid and
 * invisible interfaces together with everything under them, and lets a callback say whether to go
 * into each node's children. The check for unnamed controls, the dump, the focus list and the
 * search are each a callback on that walk. describe gives the text they share, and isItemOfView
 * marks the items of views that the check leaves out.
 */
#include "ui/AccessibleTree.h"

#include <QMetaEnum>
#include <QWidget>

#include <functional>

namespace tarn::test {
namespace {

// Deep enough for any window of the program; a cycle would stop here.
constexpr int kMaxDepth = 64;

// For an item role this is true when the interface is a table cell, has no parent or no object, or
// has the same object as its parent, as items a view draws itself report the view as their object.
// A real widget with such a role, its own object under a parent with a different one, is checked
// as a control.
bool isItemOfView(QAccessibleInterface* iface)
{
    switch (iface->role()) {
    case QAccessible::Cell:
    case QAccessible::ListItem:
    case QAccessible::TreeItem:
    case QAccessible::Row:
    case QAccessible::RowHeader:
    case QAccessible::ColumnHeader:
        return iface->tableCellInterface() != nullptr || iface->parent() == nullptr ||
               iface->object() == nullptr || iface->parent()->object() == iface->object();
    default:
        return false;
    }
}

// Roles that say nothing of what a control is or does: a bare widget is a "filler"
// to the desktop's readers.
bool saysNothing(QAccessible::Role role)
{
    return role == QAccessible::NoRole || role == QAccessible::Client;
}

void visit(QAccessibleInterface* iface, int depth, const std::function<bool(QAccessibleInterface*, int)>& onEach)
{
    // Depth runs from 0 to kMaxDepth, so at most 65 levels; an invisible interface is left out
    // with everything under it.
    if (iface == nullptr || !iface->isValid() || depth > kMaxDepth || iface->state().invisible) {
        return;
    }
    // Returning false skips only the children; the interface itself has already been handled.
    if (!onEach(iface, depth)) {
        return;
    }
    for (int i = 0; i < iface->childCount(); ++i) {
        visit(iface->child(i), depth + 1, onEach);
    }
}

QString describe(QAccessibleInterface* iface)
{
    // For example: PushButton "OK" <QPushButton#ok>. The angle part is left out when the interface
    // has no object, and the #name part when the object has no name.
    QString text = AccessibleTree::roleName(iface->role()) + QStringLiteral(" \"") +
                   iface->text(QAccessible::Name) + QLatin1Char('"');
    if (const QObject* object = iface->object()) {
        text += QStringLiteral(" <") + QString::fromLatin1(object->metaObject()->className());
        if (!object->objectName().isEmpty()) {
            text += QLatin1Char('#') + object->objectName();
        }
        text += QLatin1Char('>');
    }
    return text;
}

}  // namespace

QString AccessibleTree::roleName(QAccessible::Role role)
{
    const QMetaEnum roles = QMetaEnum::fromType<QAccessible::Role>();
    const char* key = roles.valueToKey(role);
    // A value with no key in the enum comes back as its decimal number.
    return key != nullptr ? QString::fromLatin1(key) : QString::number(role);
}

QStringList AccessibleTree::unnamedControls(QWidget* root)
{
    QStringList problems;
    QStringList path;
    visit(QAccessible::queryAccessibleInterface(root), 0, [&](QAccessibleInterface* iface, int depth) {
        // In preorder the entries before `depth` are this node's ancestors. Cutting the path to
        // `depth` drops the branch of the last sibling, so a second button at depth 1 replaces the
        // first in path[1].
        path.resize(depth);
        path.push_back(describe(iface));
        // Items of views, and everything under them, are not checked.
        if (isItemOfView(iface)) {
            return false;
        }
        const QAccessible::State state = iface->state();
        // Only what a keyboard can reach now is checked: focusable and not disabled.
        if (state.focusable && !state.disabled) {
            QStringList wrong;
            // A name of nothing but white space counts as none.
            if (iface->text(QAccessible::Name).trimmed().isEmpty()) {
                wrong.push_back(QStringLiteral("no name"));
            }
            if (saysNothing(iface->role())) {
                wrong.push_back(QStringLiteral("no role"));
            }
            if (!wrong.isEmpty()) {
                // For example, an unnamed bare widget that takes the focus inside a dialog gives:
                // no name, no role: Dialog "Add" <QDialog> / Client "" <QWidget>.
                problems.push_back(wrong.join(QStringLiteral(", ")) + QStringLiteral(": ") +
                                   path.join(QStringLiteral(" / ")));
            }
        }
        return true;
    });
    return problems;
}

QString AccessibleTree::dump(QWidget* root)
{
    QString text;
    visit(QAccessible::queryAccessibleInterface(root), 0, [&](QAccessibleInterface* iface, int depth) {
        // Two spaces of indent per level of depth.
        text += QString(depth * 2, u' ') + describe(iface);
        const QString description = iface->text(QAccessible::Description);
        if (!description.isEmpty()) {
            text += QStringLiteral(" (") + description + QLatin1Char(')');
        }
        const QAccessible::State state = iface->state();
        QStringList states;
        // States come in a fixed order, as in [focusable,focused]; an interface with none of these
        // five gets no brackets.
        if (state.focusable) {
            states.push_back(QStringLiteral("focusable"));
        }
        if (state.focused) {
            states.push_back(QStringLiteral("focused"));
        }
        if (state.checked) {
            states.push_back(QStringLiteral("checked"));
        }
        if (state.disabled) {
            states.push_back(QStringLiteral("disabled"));
        }
        if (state.selected) {
            states.push_back(QStringLiteral("selected"));
        }
        if (!states.isEmpty()) {
            text += QStringLiteral(" [") + states.join(u',') + QLatin1Char(']');
        }
        text += QLatin1Char('\n');
        // A view's items: the first rows tell enough.
        return !(isItemOfView(iface) && iface->parent() != nullptr &&
                 iface->parent()->indexOfChild(iface) > 64);
    });
    return text;
}

QStringList AccessibleTree::focused(QWidget* root)
{
    QStringList found;
    visit(QAccessible::queryAccessibleInterface(root), 0, [&](QAccessibleInterface* iface, int) {
        // Every interface that says it is focused is listed, so a list longer than one shows two
        // of them claiming the focus.
        if (iface->state().focused) {
            found.append(roleName(iface->role()) + QLatin1Char(' ') + iface->text(QAccessible::Name));
        }
        return true;
    });
    return found;
}

QAccessibleInterface* AccessibleTree::find(QWidget* root, QAccessible::Role role, const QString& name)
{
    QAccessibleInterface* found = nullptr;
    visit(QAccessible::queryAccessibleInterface(root), 0, [&](QAccessibleInterface* iface, int) {
        // Once a match is found, the callback returns false for every later node, so no more
        // children are walked and the first match in preorder is the one kept.
        if (found == nullptr && iface->role() == role && iface->text(QAccessible::Name) == name) {
            found = iface;
        }
        return found == nullptr;
    });
    return found;
}

}  // namespace tarn::test
