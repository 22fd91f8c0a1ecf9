#include "ui/views/PlainText.h"

#include <QLabel>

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
    // Markup that says the text itself: escaped, its spaces and line breaks kept, and
    // long lines wrapped as a tooltip wraps its paragraphs.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString PlainText::buttonText(const QString& text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace tarn
