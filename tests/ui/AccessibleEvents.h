#pragma once

#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace tarn::test {

// What the window tells a screen reader while it lives: every accessibility event,
// taken where the platform's bridge would take it, with the role, name and states of
// the object (or the table's cell) it is about as they were when it was sent. Only
// one at a time. Qt hands on events only while accessibility is on, which the
// recorder switches on for its lifetime (see setAccessibilityActive); available()
// says whether it took.
class AccessibleEvents {
public:
    struct Event {
        QAccessible::Event type = QAccessible::InvalidEvent;
        QPointer<QObject> object;
        int child = -1;
        QAccessible::Role role = QAccessible::NoRole;
        QString name;
        QAccessible::State states;
        // For a state change: which states changed.
        QAccessible::State changed;
        // For a cell of a table: its row.
        int row = -1;
    };

    AccessibleEvents();
    ~AccessibleEvents();
    AccessibleEvents(const AccessibleEvents&) = delete;
    AccessibleEvents& operator=(const AccessibleEvents&) = delete;

    static bool available();

    const QList<Event>& events() const { return m_events; }
    void clear() { m_events.clear(); }

    // The texts said as notifications, in order.
    QStringList announcements() const;
    // The events of one type, in order.
    QList<Event> ofType(QAccessible::Event type) const;
    // The last focus event, or an empty one.
    Event lastFocus() const;
    // Every event, one a line, for a failure's message.
    QString dump() const;

private:
    static void record(QAccessibleEvent* event);

    QList<Event> m_events;
    QAccessible::UpdateHandler m_previousHandler = nullptr;
};

}  // namespace tarn::test
