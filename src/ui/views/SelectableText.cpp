#include "ui/views/SelectableText.h"

#include "ui/views/FocusFrame.h"

#include <QFontMetrics>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextDocument>

#include <cmath>
#include <memory>

namespace tarn {
namespace {

constexpr int kInset = SelectableText::textInset;
constexpr qreal kRingRadius = 4;

}  // namespace

SelectableText::SelectableText(const QString& text, QWidget* parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setTabChangesFocus(true);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setLineWrapMode(QTextEdit::WidgetWidth);
    document()->setDocumentMargin(0);
    setViewportMargins(kInset, kInset, kInset, kInset);
    // A text field's caret alone is easily missed: the keyboard's ring says it is here.
    FocusFrame::attach(this, kRingRadius);
    // The panel it lies on shows through.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    // As tall as its lines at the width it is given: a layout asks heightForWidth.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setText(text);
}

void SelectableText::setText(const QString& text)
{
    if (text == toPlainText()) {
        return;
    }
    setPlainText(text);
    updateGeometry();
}

int SelectableText::heightForWidth(int width) const
{
    const std::unique_ptr<QTextDocument> laidOut(document()->clone());
    laidOut->setDefaultFont(font());
    laidOut->setTextWidth(std::max(1, width - frameWidth() * 2 - kInset * 2));
    return static_cast<int>(std::ceil(laidOut->size().height())) + frameWidth() * 2 + kInset * 2;
}

QSize SelectableText::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int width =
        std::min(metrics.horizontalAdvance(toPlainText()) + 1, metrics.averageCharWidth() * 40) + kInset * 2;
    return {width, heightForWidth(width)};
}

QSize SelectableText::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.averageCharWidth() * 4 + kInset * 2, metrics.height() + kInset * 2};
}

void SelectableText::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    // Its lines follow its width: the layout asks its height again.
    if (event->size().width() != event->oldSize().width()) {
        updateGeometry();
    }
    verticalScrollBar()->setValue(0);
}

void SelectableText::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    // A selection left behind would look like the one the keys act on elsewhere.
    QTextCursor cursor = textCursor();
    cursor.clearSelection();
    setTextCursor(cursor);
}

}  // namespace tarn
