/*
 * A short text centred in a widget of a given minimum height, in a 12-point theme font and the
 * secondary label colour, wrapping within 12-pixel side margins.
 */
#include "ui/preview/PreviewPlaceholder.h"

#include "ui/preview/PreviewLook.h"
#include "ui/theme/TarnTheme.h"
#include "ui/views/PlainText.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tarn {

PreviewPlaceholder::PreviewPlaceholder(const QString& text, int minimumHeight, QWidget* parent)
    : QWidget(parent)
    , m_label(PlainText::label(text, this))
{
    setMinimumHeight(minimumHeight);
    m_label->setFont(TarnTheme::font(12));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    PreviewLook::setTextColor(m_label, ThemeColor::secondaryLabel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->addWidget(m_label, 0, Qt::AlignCenter);
}

QString PreviewPlaceholder::text() const
{
    return m_label->text();
}

void PreviewPlaceholder::setText(const QString& text)
{
    // Unchanged text is not set again, so PreviewHost can call this on every rebuild and leave the
    // label alone.
    if (text != m_label->text()) {
        m_label->setText(text);
    }
}

}  // namespace tarn
