/*
 * Marks a menu text's access letter for the desktop's menus, and strips such a mark off again.
 * `marked` escapes the text's own ampersands first, then searches for the letter ignoring case. It
 * prefers a hit at the start of a word and otherwise takes the first hit anywhere. With no hit, it
 * inserts "(&L)" before any closing ellipsis. `unmarked` reverses both forms in one pass over the
 * text.
 */
#include "ui/views/AccessKey.h"

namespace tarn {

QString AccessKey::marked(const QString& text, QChar letter)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    const QChar wanted = letter.toLower();
    qsizetype at = -1;
    for (qsizetype index = 0; index < escaped.size(); ++index) {
        if (escaped.at(index).toLower() != wanted) {
            continue;
        }
        // For "Download" and 'w', the only 'w' (index 2) follows the letter 'o', so it is kept as
        // the fallback and the result is "Do&wnload".
        const bool wordStart = index == 0 || !escaped.at(index - 1).isLetterOrNumber();
        if (wordStart) {
            at = index;
            break;
        }
        if (at < 0) {
            at = index;
        }
    }
    if (at >= 0) {
        return escaped.insert(at, QLatin1Char('&'));
    }
    qsizetype end = escaped.size();
    // A closing ellipsis, one character or three dots, stays after the added letter: "Open…" with
    // 'x' becomes "Open(&X)…".
    if (escaped.endsWith(QChar(0x2026))) {
        end -= 1;
    } else if (escaped.endsWith(QStringLiteral("..."))) {
        end -= 3;
    }
    return escaped.insert(end, QStringLiteral("(&") + letter.toUpper() + QLatin1Char(')'));
}

QString AccessKey::unmarked(const QString& text)
{
    QString plain;
    plain.reserve(text.size());
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar c = text.at(index);
        // A lone '&' is never appended; the loop just moves on, so the character after it stays.
        if (c != u'&') {
            plain.append(c);
            continue;
        }
        if (index + 1 < text.size() && text.at(index + 1) == u'&') {
            plain.append(c);
            ++index;
            continue;
        }
        // A letter of its own in parentheses goes with them, and the space before.
        if (plain.endsWith(u'(') && index + 2 < text.size() && text.at(index + 2) == u')') {
            plain.chop(1);
            index += 2;
            while (plain.endsWith(u' ')) {
                plain.chop(1);
            }
        }
    }
    return plain;
}

}  // namespace tarn
