#pragma once

#include <QBasicTimer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>

#include <functional>
#include <memory>

namespace tarn {

class PageDocument;

// Lays a page out a few milliseconds at a time, from its start to its end. A text
// browser lays out what it shows at once and the rest on a timer of the document's
// layout, in steps that double in size each time: a page of half a megabyte held the
// window over 30 ms at a time. While this pacer runs, the layout's own steps are held
// back and the page is laid out in steps of a few milliseconds each with a rest
// between them: the layout lays out a few thousand characters past where it stands
// each time it is asked where a block beyond that lies. Once the page is laid out,
// the layout's timer is let through again and stops. A table is laid out whole, as
// ever.
class PagePacer : public QObject {
public:
    static constexpr int stepMilliseconds = 4;
    static constexpr int restMilliseconds = 4;

    explicit PagePacer(QObject* parent = nullptr);

    // Lays `page` out from its start (after it was shown, or laid out anew for another
    // width or font); null stops.
    void start(QTextDocument* page);
    bool isRunning() const { return m_turns.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void step();
    void stop();

    QPointer<QTextDocument> m_page;
    QPointer<QObject> m_layout;
    QBasicTimer m_turns;
    int m_position = 0;
};

// A text browser for untrusted pages. It runs no scripts (it has no script engine)
// and fetches nothing: every resource a page asks for (an image, a style sheet) is
// refused, whatever its scheme: no network, no local file, so a page in the preview
// cache can neither read the other previews beside it nor tell anyone it was opened.
// Only images embedded in the page itself as data: URLs are shown, and only those
// decoded before the page came (see EmbeddedImages): nothing is decoded while the
// page is laid out. Links never navigate the view; a click on an http or https link
// is handed to `openLink`.
class PageBrowser : public QTextBrowser {
    Q_OBJECT

public:
    explicit PageBrowser(std::function<void(const QUrl&)> openLink, QWidget* parent = nullptr);

    // Shows a page parsed elsewhere (see WebPreview) with the images decoded for it;
    // the browser takes the document over.
    void showPage(std::unique_ptr<PageDocument> page, QHash<QUrl, QImage> images);

    // Every resource asked for so far, served or refused, in order.
    const QList<QUrl>& requestedResources() const { return m_requested; }
    const QList<QUrl>& refusedResources() const { return m_refused; }

    // Whether the page is still being laid out a step at a time (see PagePacer).
    bool isPacingLayout() const { return m_pacer.isRunning(); }

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void followLink(const QUrl& url);
    // The page was laid out anew from its start: paced again.
    void paceLayout();

    std::function<void(const QUrl&)> m_openLink;
    QHash<QUrl, QImage> m_images;
    QList<QUrl> m_requested;
    QList<QUrl> m_refused;
    PagePacer m_pacer;
    int m_laidOutWidth = -1;
};

}  // namespace tarn
