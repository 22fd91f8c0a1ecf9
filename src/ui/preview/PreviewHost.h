#pragma once

#include "app/state/InlinePreviewState.h"
#include "core/storage/StorageModels.h"
#include "ui/preview/PreviewActions.h"
#include "ui/preview/PreviewKind.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <array>
#include <optional>

namespace tarn {

class AppState;
class CircularProgressView;
class PreviewPlaceholder;

// Turns the inspected object's preview state into the widget of the preview card, and
// keeps the last ready view so that the pane's rebuilds (one per change of the state
// or of the object's details) reuse it: a video keeps playing, a page keeps its
// scroll position, as long as the URL stays the same. A view for another URL first
// stops the old one. Main thread only.
//
// Every widget it shows is made once and shown again: the placeholder and the ring
// (their text and fraction set anew), and one view per kind of preview, which loads
// the next file of its kind as a new view would (a PDF view alone is made for each
// file: its renderer works on the document from a thread of its own, which the
// document must outlive). A selection then makes no widget, lays out no new view and
// sets up no font: the view of its kind is there already.
//
// Ownership: what the host returns becomes the child of the card the caller places it
// in, which keeps it (hidden) while it shows something else, or lets it go when the
// host does not keep it (keeps()); the host makes a view again when it is gone (its
// card deleted). The ready view moves from card to card: place it in the new card
// before the old card is deleted (or delete the old card later), or park it first. A
// view the host lets go of is stopped, and deleted by the host unless it keeps it for
// its kind's next file.
class PreviewHost : public QObject {
    Q_OBJECT

public:
    // `progressSource`, when given, feeds the download ring; it must outlive the host.
    explicit PreviewHost(PreviewActions actions, const AppState* progressSource = nullptr, QObject* parent = nullptr);
    ~PreviewHost() override;

    // The preview card's content for the inspected object: the ready view for its
    // key, the download ring while it downloads, the state's text when it has none,
    // "loading" otherwise.
    QWidget* preview(const ObjectItem& object, const InlinePreviewState& state,
                     const std::optional<ObjectDetails>& details);

    // The view of an object's ready preview at `url`, cached by URL.
    QWidget* readyPreview(const ObjectItem& object, const QUrl& url, const std::optional<ObjectDetails>& details);

    QWidget* cachedPreview() const { return m_cachedPreview; }
    // Whether the host shows `view` again later (the caller then keeps it, hidden,
    // where it is); any other content the caller lets go of.
    bool keeps(const QWidget* view) const;
    QUrl cachedPreviewURL() const { return m_cachedPreviewURL; }

    // Stops the cached view and lets go of it: a view kept for its kind lets go of
    // what it showed, any other is deleted (the folder and empty layouts, and when the
    // preview panel is hidden).
    void dropCachedPreview();
    // Takes the cached view out of its card, so that deleting the card keeps it.
    void parkCachedPreview();

    // Makes the widgets that selections show up front, once: the placeholder, the ring,
    // and the views of the kinds that take nothing heavy to make (a text, an image, a
    // page, a file's card), so that the first selection of each finds its view made
    // and its fonts loaded. The player and the PDF view are made when first needed.
    // Returns them all, none of them placed yet.
    QList<QWidget*> prepareViews();
    // Lets go of every view it keeps (they were made in another language); the caller
    // deletes their card or hands them back through prepareViews().
    void forgetViews();

signals:
    // A ready view that could not be made when asked for can be now (the media
    // framework has started): the caller asks for the preview again.
    void viewCanBeMade();

public:
    // Stops media, loading and animation in a view and everything inside it.
    static void stopMedia(QWidget* view);

    // A new view of a kind for a ready URL; the height is the caller's to set.
    static QWidget* makeView(PreviewKind kind, const ObjectItem& object, const QUrl& url,
                             const std::optional<ObjectDetails>& details, const PreviewActions& actions);
    // Shows a ready URL in `view`, a view of the kind made by makeView(); false for a
    // kind whose views show one file only.
    static bool loadInto(QWidget* view, PreviewKind kind, const ObjectItem& object, const QUrl& url,
                         const std::optional<ObjectDetails>& details);

private:
    // Names the caret-read text views of a ready view after the object's file.
    static void nameReadableView(QWidget* view, const ObjectItem& object);
    // The placeholder showing `text`.
    QWidget* placeholder(const QString& text);
    // The ring following the preview's download.
    QWidget* ring();
    // A view of a kind made for a ready URL, its height set, kept for its kind's next
    // file when its kind can show another.
    QWidget* newView(PreviewKind kind, const ObjectItem& object, const QUrl& url,
                     const std::optional<ObjectDetails>& details);

    PreviewActions m_actions;
    const AppState* m_progressSource;
    QPointer<PreviewPlaceholder> m_placeholder;
    QPointer<CircularProgressView> m_ring;
    // The view of each kind (by PreviewKind, the last of which is file), once one was shown.
    std::array<QPointer<QWidget>, static_cast<std::size_t>(PreviewKind::file) + 1> m_views;
    QPointer<QWidget> m_cachedPreview;
    QUrl m_cachedPreviewURL;
};

}  // namespace tarn
