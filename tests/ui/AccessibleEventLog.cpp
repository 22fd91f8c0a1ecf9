#include "ui/AccessibleEventLog.h"

#include <QAccessibleInterface>

// Qt switches accessibility on when a platform's bridge finds a screen reader; there
// is none offscreen, and the switch is not in Qt's public interface. These are the two
// calls Qt's own bridge makes, declared as Qt's library exports them.
QT_BEGIN_NAMESPACE
class QPlatformAccessibility {
public:
    Q_GUI_EXPORT void setActive(bool active);
};
class QPlatformIntegration {
public:
    Q_GUI_EXPORT virtual QPlatformAccessibility* accessibility() const;
};
class QGuiApplicationPrivate {
public:
    Q_GUI_EXPORT static QPlatformIntegration* platform_integration;
};
QT_END_NAMESPACE

namespace tarn::test {
namespace {

AccessibleEventLog* g_log = nullptr;

QPlatformAccessibility* platformAccessibility()
{
    QPlatformIntegration* integration = QGuiApplicationPrivate::platform_integration;
    // The offscreen platform keeps the base class's: called as such, not through a
    // table of virtual functions this declaration does not know.
    return integration != nullptr ? integration->QPlatformIntegration::accessibility() : nullptr;
}

}  // namespace

void setAccessibilityActive(bool active)
{
    if (QPlatformAccessibility* accessibility = platformAccessibility()) {
        accessibility->setActive(active);
    }
}

AccessibleEventLog::AccessibleEventLog()
{
    g_log = this;
    m_previous = QAccessible::installUpdateHandler(&AccessibleEventLog::record);
    setAccessibilityActive(true);
}

AccessibleEventLog::~AccessibleEventLog()
{
    QAccessible::installUpdateHandler(m_previous);
    setAccessibilityActive(false);
    g_log = nullptr;
}

void AccessibleEventLog::record(QAccessibleEvent* event)
{
    if (g_log == nullptr || event == nullptr) {
        return;
    }
    Entry entry;
    entry.type = event->type();
    entry.object = event->object();
    entry.child = event->child();
    if (QAccessibleInterface* iface = event->accessibleInterface(); iface != nullptr && iface->isValid()) {
        entry.role = iface->role();
        entry.name = iface->text(QAccessible::Name);
        entry.description = iface->text(QAccessible::Description);
        entry.state = iface->state();
    }
    if (event->type() == QAccessible::TextCaretMoved) {
        entry.cursor = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition();
    }
    g_log->m_entries.push_back(std::move(entry));
}

std::vector<AccessibleEventLog::Entry> AccessibleEventLog::of(QAccessible::Event type) const
{
    std::vector<Entry> found;
    for (const Entry& entry : m_entries) {
        if (entry.type == type) {
            found.push_back(entry);
        }
    }
    return found;
}

const AccessibleEventLog::Entry* AccessibleEventLog::lastFocus() const
{
    for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry) {
        if (entry->type == QAccessible::Focus) {
            return &*entry;
        }
    }
    return nullptr;
}

}  // namespace tarn::test
