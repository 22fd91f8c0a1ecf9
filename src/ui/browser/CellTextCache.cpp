/*
 * Draws cell text from a QCache of prepared QStaticText, keyed by text, font, box width and device
 * pixel ratio, so repainting an unchanged cell only places it. A miss lays the text out, elides it
 * when wider than the box, and records the line height.
 */
#include "ui/browser/CellTextCache.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QRect>

#include <memory>

namespace tarn {

CellTextCache::CellTextCache(int capacity)
    : m_texts(capacity)
{
}

void CellTextCache::draw(QPainter* painter, const QRect& box, const QString& text, int* advance)
{
    // A painter without a device counts as ratio 1.0. Keying on the ratio makes a denser screen
    // lay the text out anew.
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
    Key key{text, painter->font(), box.width(), ratio};
    Laid* laid = m_texts.object(key);
    if (laid == nullptr) {
        // Counted once per miss; layouts() reports it.
        ++m_layouts;
        auto made = std::make_unique<Laid>();
        made->text.setTextFormat(Qt::PlainText);
        made->text.setPerformanceHint(QStaticText::AggressiveCaching);
        made->text.setText(text);
        made->text.prepare(painter->transform(), painter->font());
        if (made->text.size().width() > box.width()) {
            // Only a text too wide is measured again, to be cut.
            made->text.setText(QFontMetrics(painter->font()).elidedText(text, Qt::ElideRight, box.width()));
            made->text.prepare(painter->transform(), painter->font());
        }
        made->lineHeight = QFontMetricsF(painter->font()).height();
        // The pointer is taken before insert hands ownership to the cache.
        laid = made.get();
        m_texts.insert(std::move(key), made.release());
    }
    // Where drawText() puts the line of a vertically centred text.
    const qreal top = box.top() + (box.height() - laid->lineHeight) / 2;
    painter->drawStaticText(QPointF(box.left(), top), laid->text);
    if (advance != nullptr) {
        // -1 marks an advance not yet measured. It is measured once, on the first draw that asks,
        // and reused on later hits.
        if (laid->advance < 0) {
            laid->advance = QFontMetrics(painter->font()).horizontalAdvance(text);
        }
        *advance = laid->advance;
    }
}

}  // namespace tarn
