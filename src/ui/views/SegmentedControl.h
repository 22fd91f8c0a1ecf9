#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QWidget>

#include <utility>

namespace tarn {

// A row of icon buttons joined into one rounded control, one segment per action: it
// shows each action's icon, tooltip and enabled state, and triggers the action on a
// click; an action with a menu opens the menu under its segment instead. Segments
// act like buttons and keep no selection. A single action makes a bordered button.
//
// The keyboard reaches every enabled segment: Tab and Shift+Tab stop at each in turn
// (a click takes no focus, so the keys stay where they were), the arrow keys move
// between them, and Space, Return or Enter press the one with the ring (a menu opens
// with its first entry active, as Down does). A control whose segments are all
// disabled is skipped. A screen reader hears each segment as a button named by its
// action (SegmentedControlAccessible), and the control by its accessible name.
class SegmentedControl : public QWidget {
    Q_OBJECT

public:
    static constexpr int segmentWidth = 36;
    static constexpr int controlHeight = 28;
    static constexpr int cornerRadius = 6;
    static constexpr qreal iconPointSize = 15;

    explicit SegmentedControl(const QList<QAction*>& actions, QWidget* parent = nullptr);

    int segmentCount() const;
    QAction* segmentAction(int segment) const;
    QRect segmentRect(int segment) const;
    // The segment under a point; -1 for none.
    int segmentAt(const QPoint& point) const;
    // The segments drawn lighter now: under the pointer, being pressed; -1 for none.
    int hoveredSegment() const { return m_hovered; }
    int pressedSegment() const { return m_pressed; }
    // The segment the keyboard is on while the control has the focus; -1 for none.
    int focusedSegment() const { return hasFocus() ? m_focused : -1; }
    bool isSegmentEnabled(int segment) const;
    // What a click or Space on the segment does (a screen reader's "press").
    void pressSegment(int segment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void actionEvent(QActionEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // The next enabled segment from `from` (exclusive) in a direction; -1 for none.
    int enabledSegmentAfter(int from, int step) const;
    void setHovered(int segment);
    void activate(int segment);
    void openMenu(int segment, bool fromKeyboard = false);
    void followEnabledStates();
    // Tells a screen reader which segment the keyboard is on.
    void announceFocus();

    // What the control's shape, fills and lines depend on; the icons and the focus
    // ring are painted over them each time.
    struct BackgroundLook {
        QSize size;
        qreal devicePixelRatio = 1;
        QColor control;
        QColor edge;
        QColor separator;
        QList<std::pair<int, QColor>> segmentFills;

        bool operator==(const BackgroundLook&) const = default;
    };
    QList<std::pair<int, QColor>> segmentFills() const;
    QImage paintBackground(const BackgroundLook& look) const;
    BackgroundLook m_backgroundLook;
    QImage m_background;

    // Whether each checkable action was on when last seen: a change of its text or
    // enabled state is no toggle to announce.
    QHash<const QAction*, bool> m_checked;
    int m_hovered = -1;
    int m_pressed = -1;
    int m_focused = -1;
};

}  // namespace tarn
