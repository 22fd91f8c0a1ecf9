#pragma once

#include "app/state/UiServices.h"
#include "ui/sheets/SheetView.h"

#include <functional>

class QLabel;

namespace tarn {

class NameList;

// A question or a message in the window over a dimmed layer, as the sheets are: the
// style's sign, the title, what it names (NameList) and the text (all as written, and
// selectable: a name to look up, a command to paste), then Cancel and the confirming button at the trailing
// end. The keyboard starts on the button Return presses: the confirming one, or
// Cancel where the alert asks for it, and always for a destructive one, whose button
// is drawn in red and pressed only once the user moves to it. An alert without
// Cancel has one button, Qt's own "OK" unless it names another.
//
// Answering (a button, Return, Escape or a click beside it through dismiss()) runs
// onAnswer once, with true for the confirming button; an alert destroyed unanswered
// (its window content rebuilt) says false through answered() all the same.
class AlertSheet : public SheetView {
    Q_OBJECT

public:
    static constexpr int textWidth = 360;
    static constexpr qreal iconPointSize = 40;
    // A longer text scrolls within this height.
    static constexpr int textMaxHeight = 320;

    explicit AlertSheet(const UiServices::Alert& alert, std::function<void(bool)> onAnswer = nullptr,
                        QWidget* parent = nullptr);
    ~AlertSheet() override;

    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }
    // What the alert names (UiServices::Alert::named); null when it names nothing.
    NameList* nameList() const { return m_names; }
    // Null for an alert of one button.
    QPushButton* cancelButton() const { return m_cancelButton; }
    QPushButton* confirmButton() const { return m_confirmButton; }
    bool isAnswered() const { return m_answered; }
    bool isConfirmed() const { return m_confirmed; }

    void confirm();
    void cancel();
    // Escape or a click beside it: Cancel, or the one button of an alert without it.
    void dismiss();

signals:
    // Once, with the answer; false when the sheet goes unanswered.
    void answered(bool confirmed);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void answer(bool confirmed);

    std::function<void(bool)> m_onAnswer;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    NameList* m_names = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_confirmButton = nullptr;
    bool m_answered = false;
    bool m_confirmed = false;
};

}  // namespace tarn
