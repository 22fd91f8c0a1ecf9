#pragma once

#include <QAccessible>
#include <QString>
#include <QStringList>

class QObject;
class QWidget;

namespace tarn::test {

// The accessible tree of a widget as a screen reader walks it (QAccessible's
// interfaces, the ones the platform's bridge hands on), for checks of what it would
// speak.
namespace AccessibleTree {

// What is wrong with the controls a keyboard reaches under `root` (shown ones only):
// one line per control that has no name, or no role that says what it is (a bare
// widget, a filler or a pane), with its path of roles and names. Items of views
// (cells, rows, tree items) are the view's own business and left out.
QStringList unnamedControls(QWidget* root);

// Every shown interface under `root`, one a line, indented by depth: role, name,
// description and states, for a failure's message and for a look.
QString dump(QWidget* root);

// The first shown interface under `root` (itself included) with this role and name;
// null when there is none.
QAccessibleInterface* find(QWidget* root, QAccessible::Role role, const QString& name);

// Every shown interface under `root` (itself included) that says it has the focus,
// as "Role name", one an entry: a reader expects one.
QStringList focused(QWidget* root);

// A role as a word ("PushButton").
QString roleName(QAccessible::Role role);

}  // namespace AccessibleTree

}  // namespace tarn::test
