#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace tarn {

// Words from outside the program (names, keys, metadata, a file's or a server's
// text) shown exactly as written. A label and a tooltip take markup
// whenever a text looks like it: an account named "<a href=...>" would show a link
// that opens the browser, a server's message would show in large red letters. Every
// widget that can show such words goes through here.
namespace PlainText {

// A label that shows `text` as it is, never as markup.
QLabel* label(const QString& text = QString(), QWidget* parent = nullptr);
// Makes an existing label show its text as it is.
void apply(QLabel* label);
// `text` as a tooltip must be given to show it as written: a tooltip is markup
// whenever its text looks like markup. Empty stays empty (no tooltip). A line as
// wide as a sentence stays on one line; a longer one wraps at that width.
inline constexpr int toolTipLineWidth = 520;
QString toolTip(const QString& text);
// Gives a widget `text` as its tooltip (as above) and as the description a screen
// reader reads, which would otherwise be the tooltip's markup.
void setToolTip(QWidget* widget, const QString& text);
// `text` on one line, for a place that has one line for it (a name in a list): its
// line breaks and other control characters as the signs that stand for them, and the
// marks that would reverse the direction of what follows them as U+FFFD, so a name
// cannot take more lines than one nor show its end as its start.
QString oneLine(const QString& text);
// `text` as a button's title must be given to show it as written: a button takes an
// "&" as the mark of its shortcut letter ("R&D" would read "RD").
QString buttonText(const QString& text);

}  // namespace PlainText

}  // namespace tarn
