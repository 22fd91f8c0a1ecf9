#pragma once

#include "ui/preview/StoppablePreview.h"

#include <QWidget>

class QPlainTextEdit;

namespace tarn {

class PreviewPages;

// A text file, read only, in a monospaced font. The file is read off the interface
// thread and only its first few MiB are shown, with a note saying so; a file that is
// not UTF-8 shows the failure text instead.
class TextPreview : public QWidget, public StoppablePreview {
    Q_OBJECT

public:
    explicit TextPreview(const QString& path, QWidget* parent = nullptr);

    // Shows another file in the same view, from its top, as a new preview would.
    void load(const QString& path);

    // Whether the file's text is all in the view (or the failure text shown).
    bool isLoaded() const;
    // Whether the failure text is shown in place of the file's text.
    bool showsFailure() const;
    // The text shown: the file's (its start), or the failure text.
    QString shownText() const;
    // The note under the text; empty when the whole file is shown.
    QString noteText() const;

    void stopMedia() override;

    // A read-only, selectable view of plain text in the look of this preview.
    static QPlainTextEdit* makeView();
    // The first face of the preview's monospaced chain: one with Latin and CJK glyphs
    // (from fonts-noto-cjk, which the scripts install).
    static QString monospacedFamily() { return QStringLiteral("Noto Sans Mono CJK SC"); }
    QPlainTextEdit* view() const { return m_editor; }

    // The most characters of the text that go into the view in one turn of the event
    // loop, unless one line is longer: a line goes in whole. The editor takes a line
    // at a time, a few hundred lines a millisecond: a piece of log lines costs a few
    // milliseconds, well inside a frame also on a busy machine.
    static constexpr qsizetype pieceLength = 16 * 1024;

private:
    void placePiece();

    QPlainTextEdit* m_editor;
    PreviewPages* m_pages;
    // The text read, while pieces of it are still to go into the view, and how much
    // of it is in.
    QString m_text;
    qsizetype m_placed = 0;
    // The next piece waits for the loop to rest.
    bool m_pieceDue = false;
};

}  // namespace tarn
