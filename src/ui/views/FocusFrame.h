#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace tarn {

// The keyboard's ring (FocusRing) over a control whose own painting shows no focus: a
// flat button drawn from a style sheet, the scroll area of a preview. The frame is a
// child laid over the whole control, above its other children, that takes no input
// and paints nothing unless the control shows its ring; it lives as long as the
// control.
class FocusFrame : public QWidget {
    Q_OBJECT

public:
    // Gives `control` a frame (once; a second call returns the first frame).
    static FocusFrame* attach(QWidget* control, qreal radius);
    // Frames every scroll area in `view` (itself included) that Tab can stop at.
    static void attachToScrollAreas(QWidget* view, qreal radius);

    QWidget* control() const { return m_control; }
    // The ring's colour as the control is now, for a control whose fill can be the
    // accent's (a chosen half of a switch); FocusRing's colour without one.
    void setColor(std::function<QColor()> color) { m_color = std::move(color); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    FocusFrame(QWidget* control, qreal radius);

    QPointer<QWidget> m_control;
    qreal m_radius;
    std::function<QColor()> m_color;
};

}  // namespace tarn
