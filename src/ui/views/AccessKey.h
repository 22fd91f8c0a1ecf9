#pragma once

#include <QChar>
#include <QString>

namespace tarn {

// The access letter of a menu or a menu's entry, marked as the desktop's menus mark
// it: before the letter where the text holds it ("&File", "Do&wnload"; the start of a
// word first), and in parentheses after a text without it ("文件(&F)", before a closing
// "…"), so that the letter is the same in both languages. A "&" of the text itself is
// doubled, to show as written.
class AccessKey {
public:
    AccessKey() = delete;

    static QString marked(const QString& text, QChar letter);
    // The text as said or shown where no letter is underlined (a name a screen reader
    // speaks): a marked text without its mark, "文件(&F)" as "文件", "&&" as "&".
    static QString unmarked(const QString& text);
};

}  // namespace tarn
