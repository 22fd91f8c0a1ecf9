#include "ui/preview/TextPreview.h"

#include "app/text/L10n.h"
#include "ui/preview/PreviewFile.h"
#include "ui/preview/PreviewLook.h"
#include "ui/preview/PreviewPages.h"
#include "ui/preview/PreviewSurface.h"
#include "ui/window/CoalescedCall.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <chrono>

namespace tarn {

namespace {

QFont monospacedFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The CJK font's monospaced face first: its Latin and its CJK glyphs share one
    // weight, one height and a 1:2 width, so a line with Chinese in it is as tall as
    // one without. Then the usual monospaced faces, and colour emoji last (its lines
    // are no taller than the CJK face's).
    font.setFamilies({TextPreview::monospacedFamily(), QStringLiteral("DejaVu Sans Mono"), font.family(),
                      QStringLiteral("Noto Color Emoji")});
    font.setPixelSize(12);
    font.setStyleHint(QFont::Monospace);
    return font;
}

// Where the piece of `text` from `start` ends: after the last line end within
// TextPreview::pieceLength characters, or after the line's own end when the line is
// longer. A line goes in whole: the editor lays a paragraph out again each time
// something is added to it, so a long line added to piece by piece would be laid out
// many times over.
qsizetype pieceEnd(const QString& text, qsizetype start)
{
    const qsizetype limit = start + TextPreview::pieceLength;
    if (limit >= text.size()) {
        return text.size();
    }
    qsizetype lineEnd = text.lastIndexOf(QLatin1Char('\n'), limit - 1);
    if (lineEnd < start) {
        lineEnd = text.indexOf(QLatin1Char('\n'), limit);
    }
    return lineEnd < 0 ? text.size() : lineEnd + 1;
}

}  // namespace

TextPreview::TextPreview(const QString& path, QWidget* parent)
    : QWidget(parent)
    , m_editor(makeView())
    , m_pages(new PreviewPages(PreviewSurface::around(m_editor), L10n::t(QStringLiteral("preview_text_failed"))))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);
    // Nothing is typed here, so nothing is to be undone; an undo record of each piece
    // would keep a second copy of the text.
    m_editor->document()->setUndoRedoEnabled(false);
    PreviewLook::prepareFont(m_editor->font());
    load(path);
}

void TextPreview::load(const QString& path)
{
    stopMedia();
    // Blank until the new text is read, as a new preview is.
    m_pages->showBlank();
    m_editor->clear();
    if (path.isEmpty()) {
        return;  // a view made ahead of its first file
    }
    m_pages->loadText(path, PreviewFile::textDisplayCap, PreviewFile::utf8Text, [this](const QString& text) {
        m_text = text;
        m_placed = 0;
        placePiece();
    });
}

void TextPreview::placePiece()
{
    // A few MiB of text put into the editor at once hold the window for far longer than
    // a frame; a piece at a time, each in a turn of the event loop of its own, keeps it
    // answering, and the first shows the top of the text at once.
    if (m_text.isEmpty()) {
        return;
    }
    const qsizetype end = pieceEnd(m_text, m_placed);
    const QString piece = m_text.sliced(m_placed, end - m_placed);
    if (m_placed == 0) {
        m_editor->setPlainText(piece);
    } else {
        // At the end, with a cursor of its own: the editor's cursor, its selection and
        // what is scrolled into view stay where they are.
        QTextCursor cursor(m_editor->document());
        cursor.movePosition(QTextCursor::End);
        cursor.beginEditBlock();
        cursor.insertText(piece);
        cursor.endEditBlock();
    }
    m_placed = end;
    if (m_placed < m_text.size()) {
        // Once the event loop has rested, not at once: a piece and its frame outlast a
        // timer of a millisecond, which then ran as soon as they ended, so that pieces
        // ran on one after the other, with the frames of whatever else was due, and the
        // window did not answer between them. A preview gone takes the rest with it.
        if (!m_pieceDue) {
            m_pieceDue = true;
            callAfterRest(this, std::chrono::milliseconds(1), [this] {
                m_pieceDue = false;
                placePiece();
            });
        }
    } else {
        m_text = QString();
        m_placed = 0;
    }
}

QPlainTextEdit* TextPreview::makeView()
{
    auto* view = new QPlainTextEdit();
    view->setReadOnly(true);
    view->setAccessibleName(L10n::t(QStringLiteral("preview")));
    // Nothing here can be typed into, but the keys move a caret through it and select
    // with it, so that a screen reader reads it line by line and word by word.
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view->setFrameShape(QFrame::NoFrame);
    view->setFont(monospacedFont());
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    view->setTabStopDistance(QFontMetricsF(view->font()).horizontalAdvance(QLatin1Char(' ')) * 4);
    view->document()->setDocumentMargin(10);
    view->viewport()->setAutoFillBackground(false);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    view->setPalette(palette);
    PreviewLook::setTextColor(view, ThemeColor::label);
    return view;
}

bool TextPreview::isLoaded() const
{
    return m_pages->isLoaded() && m_text.isEmpty();
}

bool TextPreview::showsFailure() const
{
    return m_pages->showsFailure();
}

QString TextPreview::shownText() const
{
    return showsFailure() ? m_pages->failureText() : m_editor->toPlainText();
}

QString TextPreview::noteText() const
{
    return m_pages->noteText();
}

void TextPreview::stopMedia()
{
    m_pages->stopLoading();
    // A piece already asked for finds nothing left to place.
    m_text = QString();
    m_placed = 0;
}

}  // namespace tarn
