/*
 * Counts how a painter draws instead of drawing: QPainter asks the device for its engine, and each
 * call the engine receives bumps one of three public counters that a test reads afterwards. Only
 * drawImage is split, using the transform and smoothing hint that updateState keeps, into plain
 * copies and stretched ones. Every other primitive overridden here counts as otherDraws.
 */
#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QSize>
#include <QTransform>

namespace tarn::test {

// A paint device that notes what it is asked to draw: a copy of pixels, or anything
// else (a fill, a line, a path), which Qt's raster painter may hand to its thread pool.
class DrawRecorder : public QPaintDevice {
public:
    // Size is in logical pixels and metric multiplies it by ratio, so a 100x50 size at ratio 2
    // reports 200x100 device pixels.
    explicit DrawRecorder(QSize size, int ratio)
        : m_size(size), m_ratio(ratio), m_engine(this)
    {
    }
    // The engine is mutable so that this const override can hand out a non-const pointer to it; it
    // lives exactly as long as the device.
    QPaintEngine* paintEngine() const override { return &m_engine; }
    // Nothing here resets these counters, so they add up over every painter run on the device.
    int copies = 0;
    int stretchedCopies = 0;
    int otherDraws = 0;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width() * m_ratio;
        case PdmHeight: return m_size.height() * m_ratio;
        case PdmDevicePixelRatio: return m_ratio;
        // The scaled ratio is the ratio times devicePixelRatioFScale; the cast drops any fraction
        // of that scale.
        case PdmDevicePixelRatioScaled: return m_ratio * static_cast<int>(devicePixelRatioFScale());
        case PdmDepth: return 32;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        // Any metric not listed reads as 1.
        default: return 1;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(DrawRecorder* device) : QPaintEngine(AllFeatures), m_device(device) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override
        {
            // Only the dirty parts of the state are copied, so the transform and smoothing flag
            // carry over between calls until the painter changes them.
            if (state.state() & DirtyTransform) m_transform = state.transform();
            if (state.state() & DirtyHints) m_smooth = state.renderHints().testFlag(QPainter::SmoothPixmapTransform);
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { ++m_device->otherDraws; }
        void drawImage(const QRectF& r, const QImage&, const QRectF& sr, Qt::ImageConversionFlags) override
        {
            // The target is mapped into device space and compared with the source size: a 10x10
            // source drawn into a 10x10 rect under a 2x scale maps to 20x20 and counts as
            // stretched.
            const QRectF target = m_transform.mapRect(r);
            // Asked to smooth, the raster painter fills even a copy at whole pixels span
            // by span.
            if (m_transform.type() <= QTransform::TxScale && target.size() == sr.size() && !m_smooth) {
                ++m_device->copies;
            } else {
                ++m_device->stretchedCopies;
            }
        }
        void drawPath(const QPainterPath&) override { ++m_device->otherDraws; }
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override { ++m_device->otherDraws; }
        void drawRects(const QRectF*, int) override { ++m_device->otherDraws; }
        void drawRects(const QRect*, int) override { ++m_device->otherDraws; }
        void drawLines(const QLineF*, int) override { ++m_device->otherDraws; }
        void drawLines(const QLine*, int) override { ++m_device->otherDraws; }
        void drawEllipse(const QRectF&) override { ++m_device->otherDraws; }
        void drawPoints(const QPointF*, int) override { ++m_device->otherDraws; }
        void drawTextItem(const QPointF&, const QTextItem&) override { ++m_device->otherDraws; }
        void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override { ++m_device->otherDraws; }
        // User marks the engine as none of Qt's built-in engine types.
        Type type() const override { return User; }

    private:
        DrawRecorder* m_device;
        QTransform m_transform;
        bool m_smooth = false;
    };

    QSize m_size;
    int m_ratio;
    mutable Engine m_engine;
};

}  // namespace tarn::test
