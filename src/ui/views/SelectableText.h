#pragma once

#include <QTextEdit>

namespace tarn {

// Words to read and to copy (a path, a system's message) in a narrow place: plain
// text, never markup, broken between any two characters where a line would
// otherwise run out of room (a path has no spaces to break at), as tall as its lines,
// selectable with the mouse and the keyboard, copied exactly as written. Tab moves on;
// the keyboard's ring shows where it is, a few pixels around the text (textInset).
class SelectableText : public QTextEdit {
    Q_OBJECT

public:
    // The room between the text and the widget's edge, where the ring is drawn.
    static constexpr int textInset = 3;

    explicit SelectableText(const QString& text = QString(), QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    void setText(const QString& text);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace tarn
