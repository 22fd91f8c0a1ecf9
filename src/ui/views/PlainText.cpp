#include "ui/views/PlainText.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStringList>
#include <QTextLayout>
#include <QToolTip>

namespace tarn {

QLabel* PlainText::label(const QString& text, QWidget* parent)
{
    auto* made = new QLabel(parent);
    apply(made);
    made->setText(text);
    return made;
}

void PlainText::apply(QLabel* label)
{
    label->setTextFormat(Qt::PlainText);
    label->setOpenExternalLinks(false);
}

QString PlainText::toolTip(const QString& text)
{
    if (text.isEmpty()) {
        return text;
    }
    // Markup that says the text itself: escaped, its spaces and line breaks kept. Qt
    // would wrap a paragraph of markup into a block a few words wide; a line is broken
    // here instead, only where it is wider than a sentence, with a line separator
    // (a break of the layout, not of the text: every character stays).
    const QFont font = QToolTip::font();
    const QFontMetrics metrics(font);
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (metrics.horizontalAdvance(line) <= toolTipLineWidth) {
            lines.append(line);
            continue;
        }
        QStringList pieces;
        QTextLayout layout(line, font);
        layout.beginLayout();
        for (QTextLine piece = layout.createLine(); piece.isValid(); piece = layout.createLine()) {
            piece.setLineWidth(toolTipLineWidth);
            pieces.append(line.mid(piece.textStart(), piece.textLength()));
        }
        layout.endLayout();
        lines.append(pieces.join(QChar(QChar::LineSeparator)));
    }
    return QStringLiteral("<p style=\"white-space:pre\">") + lines.join(QLatin1Char('\n')).toHtmlEscaped() +
           QStringLiteral("</p>");
}

void PlainText::setToolTip(QWidget* widget, const QString& text)
{
    widget->setToolTip(toolTip(text));
    if (widget->accessibleDescription() != text) {
        widget->setAccessibleDescription(text);
    }
}

QString PlainText::oneLine(const QString& text)
{
    QString line = text;
    for (QChar& c : line) {
        const char16_t code = c.unicode();
        if (code < 0x20) {
            // The Control Pictures block holds a sign for each of them, in order.
            c = QChar(static_cast<char16_t>(0x2400 + code));
        } else if (code == 0x7F) {
            c = QChar(0x2421);
        } else if (c.category() == QChar::Other_Control || code == 0x2028 || code == 0x2029 ||
                   (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069)) {
            c = QChar(QChar::ReplacementCharacter);
        }
    }
    return line;
}

QString PlainText::buttonText(const QString& text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace tarn
