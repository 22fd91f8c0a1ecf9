/*
 * Builds the alert sheet: an icon chosen and coloured by the alert's style, the title, an optional
 * name list and the informative text, then one or two buttons. The constructor picks which button
 * Return presses and where focus starts. confirm(), cancel() and dismiss() all go through
 * answer(), which takes only the first answer, runs the callback and then emits answered() if the
 * sheet still exists. The destructor emits answered(false) only when no answer was ever taken.
 */
#include "ui/sheets/AlertSheet.h"

#include "app/text/L10n.h"
#include "ui/sheets/NameList.h"
#include "ui/theme/TarnStyle.h"
#include "ui/theme/TarnTheme.h"
#include "ui/views/IconView.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace tarn {
namespace {

// Only the informational style gets the circle; warning and critical share the triangle and differ
// only by colorOf().
QString iconOf(UiServices::Alert::Style style)
{
    return style == UiServices::Alert::Style::informational ? QStringLiteral("info.circle.fill")
                                                            : QStringLiteral("exclamationmark.triangle.fill");
}

QColor colorOf(UiServices::Alert::Style style)
{
    switch (style) {
    case UiServices::Alert::Style::informational:
        return TarnTheme::color(ThemeColor::systemBlue);
    case UiServices::Alert::Style::warning:
        return TarnTheme::color(ThemeColor::systemOrange);
    case UiServices::Alert::Style::critical:
        return TarnTheme::color(ThemeColor::systemRed);
    }
    // Reached only by a value outside the three enumerators, which falls back to the warning
    // colour.
    return TarnTheme::color(ThemeColor::systemOrange);
}

// A text that can be read to its end however long it is: the sheet grows with it up
// to a height, and scrolls beyond.
QWidget* scrolling(QLabel* label, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFocusPolicy(Qt::NoFocus);
    area->viewport()->setAutoFillBackground(false);
    label->setAutoFillBackground(false);
    area->setWidget(label);
    // The vertical scroll bar's width is added so the label keeps its full text width when the bar
    // shows; a 15-pixel bar gives 375.
    area->setFixedWidth(AlertSheet::textWidth + area->verticalScrollBar()->sizeHint().width());
    // A label needing 500 pixels at text width gets a 320-pixel area and scrolls; the constructor
    // wraps only labels taller than the cap, so there it is always the cap.
    area->setFixedHeight(std::min(label->heightForWidth(AlertSheet::textWidth), AlertSheet::textMaxHeight));
    return area;
}

}  // namespace

AlertSheet::AlertSheet(const UiServices::Alert& alert, std::function<void(bool)> onAnswer, QWidget* parent)
    : SheetView(parent)
    , m_onAnswer(std::move(onAnswer))
{
    setAlert(true);
    setAccessibleName(alert.message);
    setAccessibleDescription(alert.informativeText);
    auto* icon = new IconView(iconOf(alert.style), iconPointSize, colorOf(alert.style), this);
    m_title = makeLabel(alert.message, 15, false);
    m_title->setFont(TarnTheme::font(15, QFont::DemiBold));
    m_title->setWordWrap(true);
    m_title->setFixedWidth(textWidth);
    // Made in the order a screen reader reads them: the question, what it names, its text.
    if (!alert.named.isEmpty()) {
        // Made only when something is named, so m_names stays null otherwise and the layout skips
        // it.
        m_names = new NameList(alert.named, textWidth, this);
    }
    m_message = makeLabel(alert.informativeText, 12, true);
    m_message->setWordWrap(true);
    m_message->setFixedWidth(textWidth);
    for (QLabel* label : {m_title, m_message}) {
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }

    // An empty cancel title makes a one-button alert.
    const bool asks = !alert.cancelButton.isEmpty();
    // Qt's own word, in the language chosen at entry, as its dialogs say it.
    const QString confirmTitle = alert.confirmButton.isEmpty()
                                     ? QCoreApplication::translate("QPlatformTheme", "OK")
                                     : alert.confirmButton;
    if (asks) {
        m_cancelButton = makeButton(alert.cancelButton, [this] { cancel(); });
    }
    m_confirmButton = makeButton(confirmTitle, [this] { confirm(); });
    m_confirmButton->setProperty(TarnStyle::destructiveProperty, alert.destructive);
    // A destructive alert without Cancel still takes the else branch, with false passed for the
    // confirming button.
    if (asks && (alert.destructive || alert.cancelIsDefault)) {
        // Return answers no until the user moves to the other button.
        setDefaultButton(m_cancelButton, false);
        setFocusProxy(m_cancelButton);
    } else {
        setDefaultButton(m_confirmButton, !alert.destructive);
        setFocusProxy(m_confirmButton);
    }

    auto* texts = new QVBoxLayout();
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(8);
    texts->addWidget(m_title);
    if (m_names != nullptr) {
        texts->addWidget(m_names);
    }
    // Hidden rather than left out, so messageLabel() still returns a label for an alert without
    // text.
    if (alert.informativeText.isEmpty()) {
        m_message->hide();
    } else if (m_message->heightForWidth(textWidth) > textMaxHeight) {
        texts->addWidget(scrolling(m_message, this));
    } else {
        texts->addWidget(m_message);
    }
    auto* top = new QHBoxLayout();
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(16);
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(texts);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(20);
    // The sheet takes its layout's size and follows it as the texts change.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(top);
    layout->addLayout(asks ? makeButtonRow({m_cancelButton, m_confirmButton}) : makeButtonRow({m_confirmButton}));
}

AlertSheet::~AlertSheet()
{
    // An answer already given has emitted or run its callback; nothing is said twice.
    if (!m_answered) {
        m_answered = true;
        emit answered(false);
    }
}

void AlertSheet::showEvent(QShowEvent* event)
{
    SheetView::showEvent(event);
    // The ring shows which button Return presses, as after a Tab (a click hides it).
    window()->setAttribute(Qt::WA_KeyboardFocusChange);
}

void AlertSheet::confirm()
{
    answer(true);
}

void AlertSheet::cancel()
{
    answer(false);
}

void AlertSheet::dismiss()
{
    // With Cancel, dismissing answers false; without it, the single button's true.
    answer(m_cancelButton == nullptr);
}

void AlertSheet::answer(bool confirmed)
{
    // A second press, such as Return after a click, is ignored.
    if (m_answered) {
        return;
    }
    m_answered = true;
    m_confirmed = confirmed;
    // A copy: the answer may end the sheet, and with it this member.
    const std::function<void(bool)> onAnswer = m_onAnswer;
    // If the callback destroys the sheet, answered() is not emitted at all, and the destructor
    // finds m_answered already set.
    const QPointer<AlertSheet> self(this);
    if (onAnswer) {
        onAnswer(confirmed);
    }
    if (self) {
        emit answered(confirmed);
    }
}

}  // namespace tarn
