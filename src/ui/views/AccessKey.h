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
};

}  // namespace tarn
