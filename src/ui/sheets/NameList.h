#pragma once

#include "app/state/AlertNames.h"

#include <QWidget>

namespace tarn {

class MiddleElidedLabel;

// What a question destroys, by name (AlertNames): the caption, then one name a line,
// each on one line however it is written (PlainText::oneLine) and cut in the middle to
// the list's width, the whole name its tooltip and what a screen reader reads; then
// "and N more". At most AlertNames::shownLines lines of names, so a question keeps its
// buttons on the sheet whatever it names.
class NameList : public QWidget {
    Q_OBJECT

public:
    NameList(const AlertNames& named, int width, QWidget* parent = nullptr);

    // The names' lines as shown, "and N more" included.
    QList<MiddleElidedLabel*> lines() const { return m_lines; }

private:
    QList<MiddleElidedLabel*> m_lines;
};

}  // namespace tarn
