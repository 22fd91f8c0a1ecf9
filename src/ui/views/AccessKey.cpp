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
    if (escaped.endsWith(QChar(0x2026))) {
        end -= 1;
    } else if (escaped.endsWith(QStringLiteral("..."))) {
        end -= 3;
    }
    return escaped.insert(end, QStringLiteral("(&") + letter.toUpper() + QLatin1Char(')'));
}

}  // namespace tarn
