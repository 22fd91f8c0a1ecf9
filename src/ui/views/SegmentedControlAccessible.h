#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace tarn {

class SegmentedControl;

// What a screen reader is told of a segmented control. A control of one segment is
// that segment: a button (a check box where its action is checkable, as Qt tells of a
// checkable push button; a menu button where it has a menu) named by its action. A
// control of several is a named group whose children are its segments, each such a
// button; the one the keyboard is on is the group's focused child.
class SegmentedControlAccessible : public QAccessibleWidget {
public:
    explicit SegmentedControlAccessible(SegmentedControl* control);
    ~SegmentedControlAccessible() override;

    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

    // What one segment says of itself, for the control and for its segments.
    static QAccessible::Role segmentRole(const SegmentedControl* control, int segment);
    static QAccessible::State segmentState(const SegmentedControl* control, int segment);
    static QString segmentText(const SegmentedControl* control, int segment, QAccessible::Text t);
    static QStringList segmentActions(const SegmentedControl* control, int segment);
    static QStringList segmentKeys(const SegmentedControl* control, int segment);

private:
    SegmentedControl* control() const;
    bool isOneButton() const;

    // The segments' interfaces, made when first asked for and kept while the control
    // lives, so that a screen reader finds the same one again.
    mutable QHash<int, QAccessible::Id> m_segments;
};

}  // namespace tarn
