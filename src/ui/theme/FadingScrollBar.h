#pragma once

#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>

namespace tarn {

// A scroll bar that lies over the content and fades out (ScrollBarFade), for content
// whose length keeps changing: the rows of a long folder, page after page coming in
// below the rows shown. Each repaint of the bar paints the strip of content under it
// again and sends it to the display server. Faded out, the bar is not repainted for a
// new range at all (it would draw nothing; its owner's flash on a move brings it back,
// drawn as it is then); shown, it takes a new length a few times a second, as anyone
// can follow a handle shrinking. A move is drawn at once, with the length as it is.
class FadingScrollBar : public QScrollBar {
    Q_OBJECT

public:
    static constexpr int rangeIntervalMilliseconds = 125;

    explicit FadingScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;

private:
    bool isFaded() const;

    QElapsedTimer m_rangeShown;
    QTimer m_rangeRepaint;
};

}  // namespace tarn
