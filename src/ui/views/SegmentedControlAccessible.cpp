/*
 * Gives a screen reader its picture of a SegmentedControl. The static segment* functions read one
 * segment's action together with the control's hover, press, focus and enabled state. Both the
 * control's own interface and each SegmentAccessible call them, so a lone button and one segment
 * of many report alike. With one segment the control answers as that segment and has no children.
 * With several it is a Grouping whose children are SegmentAccessible objects, made lazily in
 * child() and registered with QAccessible; their ids are kept in m_segments and deleted with the
 * control's interface.
 */
#include "ui/views/SegmentedControlAccessible.h"

#include "ui/views/AccessKey.h"
#include "ui/views/SegmentedControl.h"

#include <QAction>
#include <QMenu>

namespace tarn {
namespace {

// A segment with no QObject of its own: every answer is asked of the control by index at the time
// it is asked, so a changed action shows at once.
class SegmentAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    SegmentAccessible(SegmentedControl* control, int segment)
        : m_control(control)
        , m_segment(segment)
    {
    }

    // Valid while the control lives (the QPointer clears when it is destroyed) and while the index
    // is below the segment count; a control that lost actions leaves its higher segments invalid.
    bool isValid() const override { return m_control && m_segment < m_control->segmentCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override
    {
        const QWidget* top = m_control ? m_control->window() : nullptr;
        return top != nullptr ? top->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_control); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return SegmentedControlAccessible::segmentText(m_control, m_segment, t);
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        // segmentRect is in the control's coordinates and a screen reader wants the screen's, so
        // only the top-left corner is mapped and the size is kept.
        const QRect local = m_control->segmentRect(m_segment);
        return {m_control->mapToGlobal(local.topLeft()), local.size()};
    }
    QAccessible::Role role() const override { return SegmentedControlAccessible::segmentRole(m_control, m_segment); }
    QAccessible::State state() const override
    {
        return SegmentedControlAccessible::segmentState(m_control, m_segment);
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Only the action interface is offered; the rest is answered by the methods of this class.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        return SegmentedControlAccessible::segmentActions(m_control, m_segment);
    }
    void doAction(const QString& actionName) override
    {
        // Unknown names are ignored, and a disabled segment lists no actions, so it cannot be
        // pressed this way.
        if (actionNames().contains(actionName)) {
            m_control->pressSegment(m_segment);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override
    {
        return SegmentedControlAccessible::segmentKeys(m_control, m_segment);
    }

private:
    QPointer<SegmentedControl> m_control;
    int m_segment;
};

}  // namespace

SegmentedControlAccessible::SegmentedControlAccessible(SegmentedControl* control)
    : QAccessibleWidget(control)
{
}

SegmentedControlAccessible::~SegmentedControlAccessible()
{
    // Each segment interface that child() registered is taken out of QAccessible's registry and
    // deleted along with the control's interface.
    for (const QAccessible::Id id : std::as_const(m_segments)) {
        QAccessible::deleteAccessibleInterface(id);
    }
}

SegmentedControl* SegmentedControlAccessible::control() const
{
    return static_cast<SegmentedControl*>(widget());
}

bool SegmentedControlAccessible::isOneButton() const
{
    return control()->segmentCount() == 1;
}

QAccessible::Role SegmentedControlAccessible::segmentRole(const SegmentedControl* control, int segment)
{
    const QAction* action = control->segmentAction(segment);
    // The menu is checked first, so an action that is both checkable and has a menu reports
    // ButtonMenu.
    if (action != nullptr && action->menu() != nullptr) {
        return QAccessible::ButtonMenu;
    }
    // A toggle, as Qt tells of a checkable push button: a check box, on or off.
    if (action != nullptr && action->isCheckable()) {
        return QAccessible::CheckBox;
    }
    return QAccessible::Button;
}

QAccessible::State SegmentedControlAccessible::segmentState(const SegmentedControl* control, int segment)
{
    QAccessible::State state;
    const QAction* action = control->segmentAction(segment);
    // A segment with no action, or any segment of a hidden control, reports only invisible; every
    // other flag stays unset.
    if (action == nullptr || !control->isVisible()) {
        state.invisible = true;
        return state;
    }
    state.disabled = !control->isSegmentEnabled(segment);
    // Only enabled segments are focusable, as only they are reached by the keyboard.
    state.focusable = !state.disabled;
    // focusedSegment() is -1 while the control lacks focus, so no segment reports focused then.
    state.focused = control->focusedSegment() == segment;
    state.pressed = control->pressedSegment() == segment;
    state.hotTracked = control->hoveredSegment() == segment;
    state.checkable = action->isCheckable();
    state.checked = action->isCheckable() && action->isChecked();
    state.hasPopup = action->menu() != nullptr;
    return state;
}

QString SegmentedControlAccessible::segmentText(const SegmentedControl* control, int segment, QAccessible::Text t)
{
    const QAction* action = control->segmentAction(segment);
    if (action == nullptr) {
        return {};
    }
    switch (t) {
    case QAccessible::Name:
        return AccessKey::unmarked(action->text());
    case QAccessible::Description:
        // The tooltip names the command and its key; the name alone says no more.
        return action->toolTip() != AccessKey::unmarked(action->text()) ? action->toolTip() : QString();
    case QAccessible::Accelerator:
        // Only the primary shortcut, in the platform's native form; segmentKeys lists every
        // shortcut.
        return action->shortcut().toString(QKeySequence::NativeText);
    default:
        return {};
    }
}

QStringList SegmentedControlAccessible::segmentActions(const SegmentedControl* control, int segment)
{
    const QAction* action = control->segmentAction(segment);
    // A disabled segment offers no actions, so doAction on it does nothing.
    if (action == nullptr || !control->isSegmentEnabled(segment)) {
        return {};
    }
    if (action->menu() != nullptr) {
        // One name per segment, matching segmentRole: show-menu for a menu button, toggle for a
        // check box, press for a plain button.
        return {showMenuAction()};
    }
    return {action->isCheckable() ? toggleAction() : pressAction()};
}

QStringList SegmentedControlAccessible::segmentKeys(const SegmentedControl* control, int segment)
{
    QStringList keys;
    if (const QAction* action = control->segmentAction(segment)) {
        for (const QKeySequence& key : action->shortcuts()) {
            keys.push_back(key.toString(QKeySequence::NativeText));
        }
    }
    return keys;
}

QAccessible::Role SegmentedControlAccessible::role() const
{
    // A single segment makes the control itself a button, check box or menu button.
    return isOneButton() ? segmentRole(control(), 0) : QAccessible::Grouping;
}

QAccessible::State SegmentedControlAccessible::state() const
{
    if (isOneButton()) {
        return segmentState(control(), 0);
    }
    QAccessible::State state = QAccessibleWidget::state();
    // The keys stop at the segments; the group itself is where they are only through
    // its focused segment.
    state.focused = false;
    return state;
}

QString SegmentedControlAccessible::text(QAccessible::Text t) const
{
    if (isOneButton()) {
        // A lone button uses the control's own accessible name when one is set. Otherwise it uses
        // the action's: an empty accessibleName with action text "&Open" gives "Open". Other texts
        // come from the action.
        const QString own = t == QAccessible::Name ? widget()->accessibleName() : QString();
        return own.isEmpty() ? segmentText(control(), 0, t) : own;
    }
    return QAccessibleWidget::text(t);
}

int SegmentedControlAccessible::childCount() const
{
    // A lone button has no children: the control is that button.
    return isOneButton() ? 0 : control()->segmentCount();
}

QAccessibleInterface* SegmentedControlAccessible::child(int index) const
{
    if (index < 0 || index >= childCount()) {
        return nullptr;
    }
    // A kept id is reused only while QAccessible still holds an interface for it; otherwise a new
    // one is made and its id replaces the old one under the same index.
    if (const auto known = m_segments.constFind(index); known != m_segments.constEnd()) {
        if (QAccessibleInterface* made = QAccessible::accessibleInterface(*known)) {
            return made;
        }
    }
    // Registering gives the interface an id by which the screen reader can find it again.
    auto* made = new SegmentAccessible(control(), index);
    m_segments.insert(index, QAccessible::registerAccessibleInterface(made));
    return made;
}

int SegmentedControlAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    // Only segments already made by child() are found; any other interface gives -1.
    for (auto segment = m_segments.constBegin(); segment != m_segments.constEnd(); ++segment) {
        if (QAccessible::accessibleInterface(segment.value()) == child) {
            return segment.key();
        }
    }
    return -1;
}

QAccessibleInterface* SegmentedControlAccessible::childAt(int x, int y) const
{
    // x and y are in screen coordinates; child() range-checks again, so a lone button gives null.
    const int segment = control()->segmentAt(control()->mapFromGlobal(QPoint(x, y)));
    return segment >= 0 ? child(segment) : nullptr;
}

QAccessibleInterface* SegmentedControlAccessible::focusChild() const
{
    // Null while the control lacks focus, since focusedSegment() is then -1.
    const int segment = control()->focusedSegment();
    return segment >= 0 ? child(segment) : nullptr;
}

QStringList SegmentedControlAccessible::actionNames() const
{
    return isOneButton() ? segmentActions(control(), 0) : QAccessibleWidget::actionNames();
}

void SegmentedControlAccessible::doAction(const QString& actionName)
{
    // With several segments the group keeps only the widget's own actions; presses go through the
    // segment children.
    if (!isOneButton()) {
        QAccessibleWidget::doAction(actionName);
    } else if (actionNames().contains(actionName)) {
        control()->pressSegment(0);
    }
}

QStringList SegmentedControlAccessible::keyBindingsForAction(const QString& actionName) const
{
    return isOneButton() ? segmentKeys(control(), 0) : QAccessibleWidget::keyBindingsForAction(actionName);
}

}  // namespace tarn
