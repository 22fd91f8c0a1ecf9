#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>

namespace tarn {

// What a question's "yes" destroys, by name. The names are words from outside the
// program (keys, account names): the window shows each as written, on a line of its
// own cut to the question's width, after `caption` where the title and the text do
// not say whose names they are; `more` counts what is not named ("and 12 more").
struct AlertNames {
    // The most lines of names a question shows, "and N more" included.
    static constexpr std::size_t shownLines = 5;

    QString caption;
    QStringList names;
    std::size_t more = 0;

    bool isEmpty() const { return names.isEmpty() && more == 0; }

    // The names of `total` things as a question shows them: every one up to
    // shownLines, else the first shownLines - 1 and the count of the rest, so that
    // "and N more" never stands for a single name. Asks `nameAt` only for the names
    // shown: a selection of a million rows is named without a walk through it.
    static AlertNames firstOf(std::size_t total, const std::function<QString(std::size_t)>& nameAt);
};

}  // namespace tarn
