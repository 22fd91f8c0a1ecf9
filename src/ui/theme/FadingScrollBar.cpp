#include "ui/theme/FadingScrollBar.h"

#include "ui/theme/ScrollBarFade.h"

namespace tarn {

FadingScrollBar::FadingScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent)
{
    m_rangeRepaint.setSingleShot(true);
    connect(&m_rangeRepaint, &QTimer::timeout, this, [this] {
        if (!isFaded()) {
            m_rangeShown.start();
            update();
        }
    });
}

void FadingScrollBar::sliderChange(SliderChange change)
{
    // The view sets its steps again with each new range: the page step is part of the
    // handle's length.
    if (change != SliderRangeChange && change != SliderStepsChange) {
        // Drawn now, with the length as it is.
        m_rangeRepaint.stop();
        m_rangeShown.start();
        QScrollBar::sliderChange(change);
        return;
    }
    if (isFaded()) {
        return;
    }
    if (m_rangeShown.isValid() && !m_rangeShown.hasExpired(rangeIntervalMilliseconds)) {
        if (!m_rangeRepaint.isActive()) {
            m_rangeRepaint.start(static_cast<int>(rangeIntervalMilliseconds - m_rangeShown.elapsed()));
        }
        return;
    }
    m_rangeShown.start();
    QScrollBar::sliderChange(change);
}

bool FadingScrollBar::isFaded() const
{
    const auto* fade = findChild<ScrollBarFade*>(QString(), Qt::FindDirectChildrenOnly);
    return fade != nullptr && fade->isFaded();
}

}  // namespace tarn
