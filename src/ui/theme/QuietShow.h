#pragma once

#include <QPointer>
#include <QVarLengthArray>
#include <QWidget>

namespace tarn {

// Showing a widget, asks the display server where the pointer is only when the pointer
// may be over it.
//
// Qt asks whenever a widget is shown on its own into a visible window the pointer was
// last in, so that a widget appearing under a still pointer is told the pointer
// entered it. The question is a round trip on X, the interface thread waiting for the
// answer, and it is asked even when the pointer is over another pane: the keyboard's
// End in the table, showing the last row's object in the inspector, waited for it.
// A widget can only be under the pointer if its parent is, so the question is left
// out otherwise; the next pointer motion tells enter and leave as ever.
//
// While a QuietShowing lives, the children of `parent` shown (by any code, a stacked
// layout's switch as well) go by this rule.
class QuietShowing {
public:
    explicit QuietShowing(QWidget* parent);
    ~QuietShowing();
    QuietShowing(const QuietShowing&) = delete;
    QuietShowing& operator=(const QuietShowing&) = delete;

private:
    QPointer<QWidget> m_marked;  // null where Qt asks as ever
    // The children hidden when the mark was set, and how many there were: the parents
    // are laid out at the end only if one of them was shown or a child came, as Qt lays
    // them out only for a widget it shows.
    QVarLengthArray<QPointer<QWidget>, 8> m_hidden;
    qsizetype m_children = 0;
};

void showQuietly(QWidget* widget);
void setVisibleQuietly(QWidget* widget, bool visible);

}  // namespace tarn
