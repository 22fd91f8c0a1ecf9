#pragma once

#include <QCache>
#include <QFont>
#include <QHashFunctions>
#include <QStaticText>
#include <QString>

#include <cstddef>

class QPainter;
class QRect;

namespace tarn {

// The laid-out texts of the object table's cells, kept for their next paint. Laying
// a text out (shaping it against the font, which for the CJK font the interface uses
// costs tens of thousands of instructions for a short name) is most of what a cell
// costs to draw; the table repaints the same rows again and again (a scroll by a
// pixel, a page that came, a selection), and a text laid out once is then only
// placed. A text drawn here looks exactly as QPainter::drawText() draws it in the
// same box, left-aligned, centred vertically and cut with an ellipsis at the right
// when too wide.
class CellTextCache {
public:
    // Keeps the `capacity` texts drawn most recently.
    explicit CellTextCache(int capacity = 2048);

    // Draws `text` in `box` with the painter's font and pen. With `advance`, also the
    // whole text's advance as QFontMetrics::horizontalAdvance() gives it (wider than
    // the box when the text was cut).
    void draw(QPainter* painter, const QRect& box, const QString& text, int* advance = nullptr);
    // How many texts it has laid out so far: what its draws cost beyond placing them.
    int layouts() const { return m_layouts; }

private:
    struct Key {
        QString text;
        QFont font;
        int width;
        qreal ratio;
        bool operator==(const Key& other) const
        {
            return width == other.width && ratio == other.ratio && text == other.text && font == other.font;
        }
    };
    friend std::size_t qHash(const Key& key, std::size_t seed) noexcept
    {
        return qHashMulti(seed, key.text, key.font, key.width);
    }
    struct Laid {
        QStaticText text;
        qreal lineHeight = 0;
        int advance = -1;  // -1 until asked for
    };

    QCache<Key, Laid> m_texts;
    int m_layouts = 0;
};

}  // namespace tarn
