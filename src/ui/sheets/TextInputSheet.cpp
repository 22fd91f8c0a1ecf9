/*
 * Builds a one-field prompt on SheetView: a title, a line edit that takes the sheet's focus, and
 * Cancel beside a confirm button that Return presses. confirm trims the text with the shared UTF-8
 * white-space helper, then either beeps on a blank result or hands the text to the confirm action
 * before the close action. cancel runs only the close action.
 */
#include "ui/sheets/TextInputSheet.h"

#include "app/state/Whitespace.h"
#include "app/text/L10n.h"
#include "ui/theme/TarnTheme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>
#include <utility>

namespace tarn {

TextInputSheet::TextInputSheet(const QString& title, const QString& placeholder, const QString& initial,
                               const QString& confirmTitle, std::function<void(const QString&)> onConfirm,
                               std::function<void()> onClose, std::function<void()> beep, QWidget* parent)
    : SheetView(parent)
    , m_onConfirm(std::move(onConfirm))
    , m_onClose(std::move(onClose))
    , m_beep(std::move(beep))
{
    m_field = new QLineEdit(initial, this);
    m_field->setPlaceholderText(placeholder);
    // The placeholder also names the field for a screen reader, which keeps that name once typed
    // text hides the placeholder.
    m_field->setAccessibleName(placeholder);
    m_field->setFont(TarnTheme::font(13));
    m_field->setFixedWidth(fieldWidth);
    // The caret is in the field as soon as the presenter focuses the sheet.
    setFocusProxy(m_field);

    m_cancelButton = makeButton(L10n::t(QStringLiteral("cancel")), [this] { cancel(); });
    m_confirmButton = makeButton(confirmTitle, [this] { confirm(); });
    setDefaultButton(m_confirmButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(18);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(makeTitle(title), 0, Qt::AlignLeft);
    layout->addWidget(m_field, 0, Qt::AlignLeft);
    layout->addLayout(makeButtonRow({m_cancelButton, m_confirmButton}));
}

QString TextInputSheet::trimmed(const QString& text)
{
    const std::string utf8 = text.toStdString();
    // The view points into utf8, which lives until the function returns, and fromUtf8 copies the
    // bytes before then; "  a b\n" comes back as "a b".
    const std::string_view kept = Whitespace::trimmed(utf8);
    return QString::fromUtf8(kept.data(), static_cast<qsizetype>(kept.size()));
}

void TextInputSheet::confirm()
{
    const QString text = trimmed(m_field->text());
    if (text.isEmpty()) {
        if (m_beep) {
            m_beep();
        }
        return;
    }
    // Copies: either call may end the sheet, and with it these members.
    const std::function<void(const QString&)> onConfirm = m_onConfirm;
    const std::function<void()> onClose = m_onClose;
    if (onConfirm) {
        onConfirm(text);
    }
    // The operation reports its own failures; the sheet closes either way.
    if (onClose) {
        onClose();
    }
}

void TextInputSheet::selectPart(int start, int length)
{
    // With "report.txt" in the field, selectPart(0, 6) selects "report", so typing replaces the
    // name and keeps ".txt".
    m_field->setSelection(start, length);
}

void TextInputSheet::cancel()
{
    const std::function<void()> onClose = m_onClose;
    if (onClose) {
        onClose();
    }
}

}  // namespace tarn
