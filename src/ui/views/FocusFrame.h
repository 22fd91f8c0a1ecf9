#pragma once

#include <QPointer>
#include <QWidget>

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    FocusFrame(QWidget* control, qreal radius);

    QPointer<QWidget> m_control;
    qreal m_radius;
};

}  // namespace tarn
