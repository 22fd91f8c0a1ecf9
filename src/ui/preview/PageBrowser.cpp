#include "ui/preview/PageBrowser.h"

#include "app/text/L10n.h"
#include "ui/preview/PageDocument.h"

#include <QAbstractEventDispatcher>
#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QEvent>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QTimerEvent>

#include <algorithm>
#include <utility>

namespace tarn {

namespace {

// What the document is handed for a refused resource: an empty image keeps an <img>
// at the size its page gives it, and, unlike nothing, is not asked for again at every
// layout.
QVariant refusal(int type)
{
    if (type == QTextDocument::ImageResource) {
        QImage nothing(1, 1, QImage::Format_ARGB32_Premultiplied);
        nothing.fill(Qt::transparent);
        return nothing;
    }
    if (type == QTextDocument::StyleSheetResource) {
        return QString();
    }
    return {};
}

}  // namespace

PagePacer::PagePacer(QObject* parent)
    : QObject(parent)
{
}

void PagePacer::start(QTextDocument* page)
{
    stop();
    m_page = page;
    m_layout = page != nullptr ? page->documentLayout() : nullptr;
    if (!m_layout) {
        return;
    }
    m_position = 0;
    m_layout->installEventFilter(this);
    m_turns.start(restMilliseconds, Qt::PreciseTimer, this);
}

void PagePacer::stop()
{
    m_turns.stop();
    if (m_layout) {
        m_layout->removeEventFilter(this);
    }
    m_layout = nullptr;
    m_page = nullptr;
}

bool PagePacer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_layout || event->type() != QEvent::Timer) {
        return false;
    }
    // The layout's step timer, not the one that reports the page's size as it grows
    // (which runs at once): told apart by their intervals.
    const int id = static_cast<QTimerEvent*>(event)->timerId();
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(watched->thread());
    if (dispatcher == nullptr) {
        return false;
    }
    const QList<QAbstractEventDispatcher::TimerInfo> timers = dispatcher->registeredTimers(watched);
    return std::any_of(timers.begin(), timers.end(),
                       [id](const QAbstractEventDispatcher::TimerInfo& timer) {
                           return timer.timerId == id && timer.interval > 0;
                       });
}

void PagePacer::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_turns.timerId()) {
        step();
        return;
    }
    QObject::timerEvent(event);
}

void PagePacer::step()
{
    if (!m_page || !m_layout) {
        stop();
        return;
    }
    auto* layout = static_cast<QAbstractTextDocumentLayout*>(m_layout.data());
    QElapsedTimer clock;
    clock.start();
    // Asked for every few hundred characters: a block the layout has reached already
    // costs a lookup, one it has not a step of its own from where it stands.
    constexpr int stride = 512;
    while (clock.elapsed() < stepMilliseconds) {
        const QTextBlock block = m_page->findBlock(m_position);
        if (!block.isValid()) {
            // The page is laid out: the layout's timer, let through, finds nothing left
            // to do and stops.
            stop();
            return;
        }
        layout->blockBoundingRect(block);
        m_position = std::max(block.position() + block.length(), m_position + stride);
    }
}

PageBrowser::PageBrowser(std::function<void(const QUrl&)> openLink, QWidget* parent)
    : QTextBrowser(parent)
    , m_openLink(std::move(openLink))
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setAccessibleName(L10n::t(QStringLiteral("preview")));
    // A caret the keys move through the page (and select with), as through a page in a
    // browser's caret mode: a screen reader reads it line by line; Tab still goes from
    // link to link.
    setTextInteractionFlags(Qt::TextBrowserInteraction | Qt::TextSelectableByKeyboard);
    connect(this, &QTextBrowser::anchorClicked, this, &PageBrowser::followLink);
}

void PageBrowser::showPage(std::unique_ptr<PageDocument> page, QHash<QUrl, QImage> images)
{
    // What the page asked for while it was parsed was refused there.
    m_requested.append(page->refusedWithoutGate());
    m_refused.append(page->refusedWithoutGate());
    m_images = std::move(images);
    page->setGate([this](int type, const QUrl& name) { return loadResource(type, name); });
    page->setParent(this);
    // Laid out once, at the browser's width: a page of no width of its own would be
    // laid out first with lines of any length as the browser takes it, a table in it
    // whole. A page of no size is laid out only once the browser gives it one.
    page->setPageSize(QSizeF(0, 0));
    // The document that was shown goes with it, being the browser's own.
    setDocument(page.release());
    paceLayout();
}

void PageBrowser::paceLayout()
{
    m_laidOutWidth = viewport()->width();
    m_pacer.start(document());
}

void PageBrowser::resizeEvent(QResizeEvent* event)
{
    QTextBrowser::resizeEvent(event);
    // A new width lays the page out anew, from its start.
    if (m_laidOutWidth >= 0 && viewport()->width() != m_laidOutWidth) {
        paceLayout();
    }
}

void PageBrowser::changeEvent(QEvent* event)
{
    QTextBrowser::changeEvent(event);
    if (m_laidOutWidth >= 0 && event->type() == QEvent::FontChange) {
        paceLayout();
    }
}

QVariant PageBrowser::loadResource(int type, const QUrl& name)
{
    m_requested.append(name);
    if (type == QTextDocument::ImageResource) {
        if (auto found = m_images.find(name); found != m_images.end()) {
            // A pixmap, which the document keeps and draws as it is: an image would be
            // made into one again at every paint. Taken over without a copy, being in
            // a pixmap's own form already (and not searched for transparent pixels).
            QPixmap pixmap = QPixmap::fromImage(std::move(found.value()), Qt::NoOpaqueDetection);
            m_images.erase(found);
            return pixmap;
        }
    }
    m_refused.append(name);
    return refusal(type);
}

void PageBrowser::followLink(const QUrl& url)
{
    if (url.scheme().isEmpty() && url.path().isEmpty() && url.hasFragment()) {
        scrollToAnchor(url.fragment());
        return;
    }
    const QString scheme = url.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && m_openLink) {
        m_openLink(url);
    }
}

}  // namespace tarn
