/*
 * Records Qt's accessibility events for a test. The constructor registers the static record as
 * Qt's update handler and switches accessibility on. record copies each event, with what its
 * interface said of itself at that moment, into the one live recorder, which it finds through a
 * file-level pointer. The destructor puts the earlier handler back and switches accessibility off;
 * the query methods only read the list that record built.
 */
#include "ui/AccessibleEvents.h"

#include "ui/AccessibleEventLog.h"
#include "ui/AccessibleTree.h"

#include <QAccessibleInterface>

namespace tarn::test {
namespace {

// The one live recorder, which the static handler writes into; null outside a recorder's life.
AccessibleEvents* current = nullptr;

}  // namespace

AccessibleEvents::AccessibleEvents()
{
    // Only one recorder may live at a time: a second would take over the handler, and whichever
    // went first would clear the pointer under the other.
    Q_ASSERT(current == nullptr);
    // The pointer is set before the handler goes in, so the first event handed on already finds a
    // recorder.
    current = this;
    m_previousHandler = QAccessible::installUpdateHandler(&AccessibleEvents::record);
    setAccessibilityActive(true);
}

bool AccessibleEvents::available()
{
    return QAccessible::isActive();
}

AccessibleEvents::~AccessibleEvents()
{
    // The earlier handler comes back first and the pointer is cleared last, so record stops being
    // called before the list it writes to goes away.
    QAccessible::installUpdateHandler(m_previousHandler);
    setAccessibilityActive(false);
    current = nullptr;
}

void AccessibleEvents::record(QAccessibleEvent* event)
{
    if (current == nullptr) {
        return;
    }
    Event seen;
    seen.type = event->type();
    seen.object = event->object();
    seen.child = event->child();
    // Role, name and states are read now, because the object may change or be deleted after the
    // event; an interface that is gone leaves the defaults (NoRole, an empty name).
    if (QAccessibleInterface* iface = event->accessibleInterface(); iface != nullptr && iface->isValid()) {
        seen.role = iface->role();
        seen.name = iface->text(QAccessible::Name);
        seen.states = iface->state();
        // Only a table cell gives a row; every other event keeps -1.
        if (QAccessibleTableCellInterface* cell = iface->tableCellInterface(); cell != nullptr) {
            seen.row = cell->rowIndex();
        }
    }
    if (event->type() == QAccessible::StateChanged) {
        // The cast relies on events of type StateChanged being QAccessibleStateChangeEvent.
        seen.changed = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
    }
    current->m_events.append(seen);
}

QStringList AccessibleEvents::announcements() const
{
    QStringList texts;
    for (const Event& event : m_events) {
        // A notification reaches a reader as an object of role Notification being shown, its text
        // as the name.
        if (event.type == QAccessible::ObjectShow && event.role == QAccessible::Notification) {
            texts.append(event.name);
        }
    }
    return texts;
}

QList<AccessibleEvents::Event> AccessibleEvents::ofType(QAccessible::Event type) const
{
    QList<Event> found;
    for (const Event& event : m_events) {
        if (event.type == type) {
            found.append(event);
        }
    }
    return found;
}

AccessibleEvents::Event AccessibleEvents::lastFocus() const
{
    const QList<Event> focus = ofType(QAccessible::Focus);
    // An empty Event has type InvalidEvent, role NoRole, and child and row -1.
    return focus.isEmpty() ? Event() : focus.constLast();
}

QString AccessibleEvents::dump() const
{
    QString lines;
    // Each line holds the type in hex, the role's name, the child, the row, the quoted name and "
    // selected" when so; a selected cell in row 3 named a.txt ends in: row 3 "a.txt" selected. The
    // two-argument arg fills %5 and %6 together.
    for (const Event& event : m_events) {
        lines += QStringLiteral("0x%1 %2 child %3 row %4 \"%5\"%6\n")
                     .arg(static_cast<int>(event.type), 0, 16)
                     .arg(AccessibleTree::roleName(event.role))
                     .arg(event.child)
                     .arg(event.row)
                     .arg(event.name, event.states.selected ? QStringLiteral(" selected") : QString());
    }
    return lines;
}

}  // namespace tarn::test
