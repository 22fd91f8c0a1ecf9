#pragma once

#include <QAccessible>
#include <QPointer>
#include <QString>

#include <vector>

class QObject;

namespace tarn::test {

// Switches Qt's accessibility on or off where no screen reader's bridge would (the
// offscreen platform), so that events are made and handed to update handlers.
void setAccessibilityActive(bool active);

// Records what the window tells a screen reader (QAccessible's events: focus, state,
// name, caret...) while it lives, with what the event's object said of itself when it
// was sent. The offscreen platform has no reader to tell, so Qt sends nothing unless
// accessibility is switched on: the log switches it on for its lifetime.
class AccessibleEventLog {
public:
    struct Entry {
        QAccessible::Event type = QAccessible::InvalidEvent;
        QPointer<QObject> object;
        int child = -1;
        QAccessible::Role role = QAccessible::NoRole;
        QString name;
        QString description;
        QAccessible::State state;
        int cursor = -1;  // caret events: the caret's position
    };

    AccessibleEventLog();
    ~AccessibleEventLog();
    AccessibleEventLog(const AccessibleEventLog&) = delete;
    AccessibleEventLog& operator=(const AccessibleEventLog&) = delete;

    const std::vector<Entry>& entries() const { return m_entries; }
    std::vector<Entry> of(QAccessible::Event type) const;
    // The last focus event, as a reader would speak its object: none when there was none.
    const Entry* lastFocus() const;
    void clear() { m_entries.clear(); }

private:
    static void record(QAccessibleEvent* event);

    std::vector<Entry> m_entries;
    QAccessible::UpdateHandler m_previous = nullptr;
};

}  // namespace tarn::test
