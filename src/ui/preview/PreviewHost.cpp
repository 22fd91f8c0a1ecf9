/*
 * Turns an object's inline preview state into a widget for the preview card: a placeholder text, a
 * download ring, or a ready view of the kind PreviewChoice picks for the key and content type. One
 * view per kind is kept in m_views and refilled through loadInto; a PDF view is made fresh each
 * time because newView never stores it. The last ready view is cached by URL, so a repeated call
 * with the same URL returns it as it is. A new URL first goes through dropCachedPreview, which
 * stops the old view and deletes it unless a kind's slot keeps it. The cards delete placed
 * widgets, and the host deletes only those without a parent.
 */
#include "ui/preview/PreviewHost.h"

#include "app/text/L10n.h"
#include "core/preview/ObjectPreview.h"
#include "ui/preview/BackgroundLoad.h"
#include "ui/preview/CircularProgressView.h"
#include "ui/preview/FileCardPreview.h"
#include "ui/preview/ImagePreview.h"
#include "ui/preview/MediaFramework.h"
#include "ui/preview/MediaPreview.h"
#include "ui/preview/PdfPreview.h"
#include "ui/preview/PreviewChoice.h"
#include "ui/preview/PreviewPlaceholder.h"
#include "ui/preview/StoppablePreview.h"
#include "ui/preview/TextPreview.h"
#include "ui/preview/WebPreview.h"
#include "ui/views/FocusFrame.h"
#include "ui/window/CoalescedCall.h"

#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>
#include <chrono>
#include <utility>

namespace tarn {

namespace {

// Minimum height of the shared placeholder; the failure page of PreviewPages passes 0 instead.
constexpr int kPlaceholderHeight = 200;
// Corner radius handed to FocusFrame for the frame around a view's scroll areas.
constexpr qreal kFocusRingRadius = 6;

// Empty both when no details were fetched and when the details hold no content type.
std::optional<std::string> storedContentType(const std::optional<ObjectDetails>& details)
{
    return details ? details->contentType : std::nullopt;
}

// What stands in a player's picture while there is none: a sound's wave or a film.
QString artworkOf(const ObjectItem& object, const std::optional<ObjectDetails>& details)
{
    const std::string type = PreviewChoice::mimeType(object.key, storedContentType(details));
    // Either test alone picks the waveform: the MIME type ("audio/mpeg" does it), or the system
    // image the key alone maps to; anything else, "video/mp4" for one, gets the film.
    const bool sound = type.starts_with("audio/") || ObjectPreview::previewSystemImage(object.key) == "waveform";
    return sound ? QStringLiteral("waveform") : QStringLiteral("film");
}

// The description the file card shows; localCopy is set only for a local-file URL, so an empty or
// remote URL leaves it unset.
FileCardPreview::File fileOf(const ObjectItem& object, const QUrl& url, const std::optional<ObjectDetails>& details)
{
    FileCardPreview::File file;
    file.key = object.key;
    file.mimeType = PreviewChoice::mimeType(object.key, storedContentType(details));
    file.size = object.size;
    if (url.isLocalFile()) {
        file.localCopy = std::filesystem::path(url.toLocalFile().toStdString());
    }
    return file;
}

}  // namespace

PreviewHost::PreviewHost(PreviewActions actions, const AppState* progressSource, QObject* parent)
    : QObject(parent)
    , m_actions(std::move(actions))
    , m_progressSource(progressSource)
{
    // The pools the views load on have their threads made now, with the window, not
    // in the step of the first selection that needs one.
    previewLoadPool();
    pageLayoutPool();
}

PreviewHost::~PreviewHost()
{
    // Stopped before any deletion, so a player in the cached view halts even when its card, not
    // the host, is the one that deletes it.
    if (m_cachedPreview) {
        stopMedia(m_cachedPreview);
    }
    // A parked view, or one never placed, has no card to delete it.
    QList<QPointer<QWidget>> views{m_cachedPreview, m_placeholder.data(), m_ring.data()};
    // The cached view is usually in m_views too; deleting it nulls every QPointer copy, so the
    // `view` test below skips the duplicate.
    views.append(QList<QPointer<QWidget>>(m_views.begin(), m_views.end()));
    for (const QPointer<QWidget>& view : views) {
        if (view && view->parent() == nullptr) {
            delete view;
        }
    }
}

QWidget* PreviewHost::preview(const ObjectItem& object, const InlinePreviewState& state,
                              const std::optional<ObjectDetails>& details)
{
    using Kind = InlinePreviewState::Kind;
    switch (state.kind) {
    case Kind::unsupported:
    case Kind::failed:
        return placeholder(state.text);
    case Kind::downloading:
        // The ring and the ready view are only for the inspected object's key; a state left over
        // from another object falls through to the loading text.
        if (state.key == object.key) {
            return ring();
        }
        break;
    case Kind::ready:
        if (state.key == object.key) {
            return readyPreview(object, state.url, details);
        }
        break;
    case Kind::loading:
    case Kind::empty:
    case Kind::folder:
        break;
    }
    // Reached by loading, empty and folder, and by a downloading or ready state for another key.
    return placeholder(L10n::t(QStringLiteral("preview_loading")));
}

QWidget* PreviewHost::placeholder(const QString& text)
{
    // Made on first use and reused; when its card deletes it the QPointer turns null and a new one
    // is made here.
    if (!m_placeholder) {
        m_placeholder = new PreviewPlaceholder(text, kPlaceholderHeight);
    }
    m_placeholder->setText(text);
    return m_placeholder;
}

QWidget* PreviewHost::ring()
{
    // Made once; it follows the progress source only when one was given, and otherwise shows no
    // download progress from this host.
    if (!m_ring) {
        m_ring = new CircularProgressView();
        if (m_progressSource != nullptr) {
            m_ring->follow(*m_progressSource);
        }
    }
    return m_ring;
}

QWidget* PreviewHost::readyPreview(const ObjectItem& object, const QUrl& url,
                                   const std::optional<ObjectDetails>& details)
{
    // Same URL: no reload at all, which is what keeps a video playing and a page's scroll position
    // across the pane's rebuilds.
    if (m_cachedPreview && m_cachedPreviewURL == url) {
        return m_cachedPreview;
    }
    // Runs before the new view loads, so the old one's media stops first; a kept view of the same
    // kind is not deleted and is reloaded just below.
    dropCachedPreview();
    const PreviewKind kind = PreviewChoice::kind(object.key, storedContentType(details));
    if (kind == PreviewKind::media && !MediaFramework::isReady()) {
        // The first sound or video of the session: the player comes once the
        // framework has started off the interface thread. It is made in a step of its
        // own, and the selection's step that rebuilds the pane around it and draws it
        // comes after: the two together were longer than a frame.
        MediaFramework::prepare(this, [this] {
            // Made empty, only so that the next call finds the player and takes the loadInto path;
            // skipped when one already exists.
            if (m_views.at(static_cast<std::size_t>(PreviewKind::media)) == nullptr) {
                newView(PreviewKind::media, ObjectItem{}, QUrl(), std::nullopt);
            }
            callAfterRest(this, std::chrono::milliseconds(1), [this] { emit viewCanBeMade(); });
        });
        // The cache was dropped above, so the caller's next call for this URL does not return
        // early and reaches the player.
        return placeholder(L10n::t(QStringLiteral("preview_loading")));
    }
    // Null for a PDF, which has no slot, and for a kind whose view was lost with its card;
    // loadInto's false covers the PDF case again.
    QWidget* view = m_views.at(static_cast<std::size_t>(kind));
    if (view == nullptr || !loadInto(view, kind, object, url, details)) {
        view = newView(kind, object, url, details);
    }
    // Named on every call, since the same kept view shows a different file each time.
    nameReadableView(view, object);
    m_cachedPreview = view;
    m_cachedPreviewURL = url;
    return view;
}

void PreviewHost::nameReadableView(QWidget* view, const ObjectItem& object)
{
    // A view read with a caret is named after the file it shows: the reader says which
    // file the text it reads is of.
    const QString name =
        L10n::t(QStringLiteral("preview_of"), QString::fromStdString(ObjectPreview::fileName(object.key)));
    QList<QWidget*> readables;
    for (QTextEdit* page : view->findChildren<QTextEdit*>()) {
        readables.append(page);
    }
    for (QPlainTextEdit* text : view->findChildren<QPlainTextEdit*>()) {
        readables.append(text);
    }
    for (QWidget* readable : readables) {
        // Set only when it differs, so a reused view already named for this file is left
        // untouched.
        if (readable->accessibleName() != name) {
            readable->setAccessibleName(name);
        }
    }
}

QWidget* PreviewHost::newView(PreviewKind kind, const ObjectItem& object, const QUrl& url,
                              const std::optional<ObjectDetails>& details)
{
    QWidget* view = makeView(kind, object, url, details, m_actions);
    // The height comes from the kind, not the file, so a kept view keeps its height when it loads
    // the next file.
    view->setFixedHeight(PreviewChoice::height(kind));
    // A preview the keyboard can scroll shows when it has the keys.
    FocusFrame::attachToScrollAreas(view, kFocusRingRadius);
    // Without a slot, a PDF view is held only as the cached view, and dropCachedPreview deletes it
    // once another URL comes.
    if (kind != PreviewKind::pdf) {
        m_views.at(static_cast<std::size_t>(kind)) = view;
    }
    return view;
}

QList<QWidget*> PreviewHost::prepareViews()
{
    // The placeholder gets empty text here; preview() sets its text each time it is returned.
    QList<QWidget*> made{placeholder(QString()), ring()};
    for (const PreviewKind kind :
         {PreviewKind::text, PreviewKind::image, PreviewKind::markdown, PreviewKind::html, PreviewKind::file}) {
        QWidget* view = m_views.at(static_cast<std::size_t>(kind));
        // A view already made is returned as it is; the rest are made with an empty object and URL
        // and filled later through loadInto.
        made.append(view != nullptr ? view : newView(kind, ObjectItem{}, QUrl(), std::nullopt));
    }
    return made;
}

void PreviewHost::forgetViews()
{
    // Stops and releases the cached view first, while the slots still say which views are kept.
    dropCachedPreview();
    QList<QPointer<QWidget>> views(m_views.begin(), m_views.end());
    views.append(m_placeholder.data());
    views.append(m_ring.data());
    for (const QPointer<QWidget>& view : views) {
        // One never placed has no card to take it along.
        if (view && view->parent() == nullptr) {
            view->deleteLater();
        }
    }
    // The slots are cleared even for views that stay alive in a card, so the next selection makes
    // new views rather than reusing these.
    m_views.fill(nullptr);
    m_placeholder = nullptr;
    m_ring = nullptr;
}

bool PreviewHost::keeps(const QWidget* view) const
{
    // True for the cached view, the placeholder, the ring and any kind's kept view; false for null
    // and for a PDF view once it is no longer cached.
    return view != nullptr &&
           (view == m_cachedPreview || view == m_placeholder || view == m_ring ||
            std::any_of(m_views.begin(), m_views.end(), [view](const QPointer<QWidget>& kept) { return kept == view; }));
}

void PreviewHost::dropCachedPreview()
{
    if (m_cachedPreview) {
        stopMedia(m_cachedPreview);
        if (auto* image = qobject_cast<ImagePreview*>(m_cachedPreview)) {
            // A decoded photo is large; the next image is decoded anew anyway.
            image->clear();
        }
        const QWidget* view = m_cachedPreview;
        // A view in no slot (a PDF, or one whose slot now holds another) is not shown again, so it
        // is deleted; a kept one only stops.
        if (std::none_of(m_views.begin(), m_views.end(), [view](const QPointer<QWidget>& kept) { return kept == view; })) {
            deleteAfterRest(m_cachedPreview);
        }
    }
    // Cleared in every case, so the next readyPreview for this same URL builds or reloads its
    // view.
    m_cachedPreview = nullptr;
    m_cachedPreviewURL = QUrl();
}

void PreviewHost::parkCachedPreview()
{
    if (m_cachedPreview && m_cachedPreview->parent() != nullptr) {
        // setParent(nullptr) also hides the widget; if it is still unplaced when the host is
        // destroyed, the destructor deletes it.
        m_cachedPreview->setParent(nullptr);
    }
}

void PreviewHost::stopMedia(QWidget* view)
{
    if (view == nullptr) {
        return;
    }
    if (auto* stoppable = dynamic_cast<StoppablePreview*>(view)) {
        stoppable->stopMedia();
    }
    // findChildren searches at every depth by default, so stoppable widgets nested in layouts are
    // reached as well.
    for (QWidget* child : view->findChildren<QWidget*>()) {
        if (auto* stoppable = dynamic_cast<StoppablePreview*>(child)) {
            stoppable->stopMedia();
        }
    }
}

QWidget* PreviewHost::makeView(PreviewKind kind, const ObjectItem& object, const QUrl& url,
                               const std::optional<ObjectDetails>& details, const PreviewActions& actions)
{
    // Every kind but media reads a local copy in the preview cache.
    const QString path = url.toLocalFile();
    switch (kind) {
    case PreviewKind::media:
        return new MediaPreview(url, artworkOf(object, details));
    case PreviewKind::markdown:
    case PreviewKind::html:
        return new WebPreview(path, kind == PreviewKind::markdown, actions.openLink);
    case PreviewKind::image:
        return new ImagePreview(path);
    case PreviewKind::pdf:
        return new PdfPreview(path);
    case PreviewKind::text:
        return new TextPreview(path);
    case PreviewKind::file:
        break;
    }
    // The file kind ends up here after the switch, and so does any value the switch has no case
    // for.
    return new FileCardPreview(fileOf(object, url, details), actions.openWithDefaultApplication);
}

bool PreviewHost::loadInto(QWidget* view, PreviewKind kind, const ObjectItem& object, const QUrl& url,
                           const std::optional<ObjectDetails>& details)
{
    // Each cast below holds only because a view sits in the slot of the kind it was made for,
    // which newView ensures.
    const QString path = url.toLocalFile();
    switch (kind) {
    case PreviewKind::media:
        static_cast<MediaPreview*>(view)->load(url, artworkOf(object, details));
        return true;
    case PreviewKind::markdown:
    case PreviewKind::html:
        static_cast<WebPreview*>(view)->load(path);
        return true;
    case PreviewKind::image:
        static_cast<ImagePreview*>(view)->load(path);
        return true;
    case PreviewKind::text:
        static_cast<TextPreview*>(view)->load(path);
        return true;
    case PreviewKind::file:
        static_cast<FileCardPreview*>(view)->setFile(fileOf(object, url, details));
        return true;
    case PreviewKind::pdf:
        // A PDF view always gets false, so readyPreview makes a new one.
        break;
    }
    return false;
}

}  // namespace tarn
