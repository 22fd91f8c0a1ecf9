/*
 * A stacked widget with three pages: a blank page, the caller's content with an optional note
 * under it, and a failure placeholder. loadText reads and converts the file off the interface
 * thread, then picks between content and failure and emits loaded(). Every page switch goes
 * through QuietShowing.
 */
#include "ui/preview/PreviewPages.h"

#include "ui/preview/BackgroundLoad.h"
#include "ui/preview/PreviewNote.h"
#include "ui/preview/PreviewPlaceholder.h"
#include "ui/theme/QuietShow.h"

#include <QStackedLayout>
#include <QVBoxLayout>

#include <utility>

namespace tarn {

namespace {

// Carried back from the worker thread: no text means the failure page, and the note stays empty
// unless the read was cut short.
struct TextRead {
    std::optional<QString> text;
    QString note;
};

}  // namespace

PreviewPages::PreviewPages(QWidget* content, const QString& failureText, QWidget* parent)
    : QWidget(parent)
    , m_pages(new QStackedLayout())
    , m_contentPage(new QWidget())
    , m_note(new PreviewNote())
    , m_failure(new PreviewPlaceholder(failureText, 0))
{
    // Kept hidden until showContent is given a note.
    m_note->hide();
    auto* contentLayout = new QVBoxLayout(m_contentPage);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    contentLayout->addWidget(content, 1);
    contentLayout->addWidget(m_note);

    // The stack belongs to this widget before it takes its pages: a page it showed
    // while it had no widget would be shown as a window of its own, and showing a
    // window closes whatever menu is open (the table's, over which this preview
    // was asked for).
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_pages);
    // The blank page goes in first, at index 0, which showBlank selects by number; as the first
    // page added it is also the one shown at the start.
    m_pages->addWidget(new QWidget());
    m_pages->addWidget(m_contentPage);
    m_pages->addWidget(m_failure);
}

void PreviewPages::loadText(const QString& path, qint64 cap, Convert convert,
                            std::function<void(const QString&)> present)
{
    // Everything is captured by value, because the read runs on another thread after loadText has
    // returned.
    auto read = [path, cap, convert = std::move(convert)] {
        const PreviewFile::Start start = PreviewFile::read(path, cap);
        TextRead result;
        result.text = convert(start);
        if (start.truncated()) {
            // Built from the byte count read and the full size of the file.
            result.note = PreviewNote::truncationText(start.bytes.size(), start.fileSize);
        }
        return result;
    };
    // present fills the content before showContent switches to its page, so the content never
    // shows empty.
    m_pendingRead = loadInBackground(this, read, [this, present = std::move(present)](const TextRead& result) {
        m_loaded = true;
        if (result.text) {
            present(*result.text);
            showContent(result.note);
        } else {
            showFailure();
        }
        emit loaded();
    });
}

void PreviewPages::stopLoading()
{
    // QPointer becomes null once the load object has been destroyed, and deleting null does
    // nothing, so calling this again does no harm.
    delete m_pendingRead;
}

void PreviewPages::showBlank()
{
    m_loaded = false;
    const QuietShowing quiet(this);
    m_pages->setCurrentIndex(0);
}

void PreviewPages::showContent(const QString& note)
{
    m_note->setText(note);
    // The note is set on every call, so an empty note clears one left from the previous file.
    setVisibleQuietly(m_note, !note.isEmpty());
    const QuietShowing quiet(this);
    m_pages->setCurrentWidget(m_contentPage);
}

void PreviewPages::showFailure()
{
    const QuietShowing quiet(this);
    m_pages->setCurrentWidget(m_failure);
}

bool PreviewPages::showsFailure() const
{
    // failureText relies on this, so it returns the text only while the failure page is the one
    // showing.
    return m_pages->currentWidget() == m_failure;
}

QString PreviewPages::failureText() const
{
    return showsFailure() ? m_failure->text() : QString();
}

QString PreviewPages::noteText() const
{
    return m_note->isHidden() ? QString() : m_note->text();
}

}  // namespace tarn
