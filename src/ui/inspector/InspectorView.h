#pragma once

#include "core/storage/StorageModels.h"
#include "ui/inspector/InspectorDetails.h"
#include "ui/preview/PreviewActions.h"
#include "ui/window/CoalescedCall.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <utility>
#include <vector>

class QGridLayout;
class QVBoxLayout;

namespace tarn {

class ActionTile;
class AppState;
class OverlayScrollView;
class PreviewHost;

// The right-hand pane: what is selected in the browser. One object shows its preview,
// four action tiles, its details with its user metadata, and the share link; one
// folder the tiles and a short details card; several rows how many they are and
// what they hold; anything else a centred hint. Everything
// shown is read from the state when the pane rebuilds, which it does once for each
// burst of changes of the preview state and the object's details (the state publishes
// them when the selection changes); every button calls a state operation or sets one
// of its sheet flags, reading the selection when pressed. A rebuild keeps the cards
// that show the same things (the tiles, the share link, the preview card around its
// content, the details when their rows name the same fields, with their values set
// anew): making them again for each row the keyboard moves over cost more than a
// frame. The ready preview view outlives a rebuild, so a video plays on while the
// details arrive; it is stopped when the selection moves on and when the preview pane
// is hidden. A hidden pane builds nothing until it is shown again.
class InspectorView : public QWidget {
    Q_OBJECT

public:
    enum class Layout { empty, folder, object };

    // `actions` reach the desktop from the previews; by default through the state's
    // desktop services.
    explicit InspectorView(AppState& state, QWidget* parent = nullptr);
    InspectorView(AppState& state, PreviewActions actions, QWidget* parent = nullptr);
    ~InspectorView() override;

    // Builds the whole pane anew from the state, now.
    void rebuild();

    Layout currentLayout() const { return m_layout; }
    OverlayScrollView* scrollView() const { return m_scroll; }
    // The centred box of the empty layout; null in the other two.
    QWidget* emptyBox() const { return m_emptyBox; }
    PreviewHost* previews() const { return m_previews; }
    // What the preview card shows: the ready view, the ring or a text; null without it.
    QWidget* previewContent() const { return m_previewContent; }
    QList<ActionTile*> actionTiles() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // `old` are the cards shown before; those of them that can show the new selection
    // are kept.
    void buildObject(const ObjectItem& object, const QList<QPointer<QWidget>>& old);
    void buildFolder(const ObjectPrefix& prefix, const QList<QPointer<QWidget>>& old);
    void buildEmpty();
    // The title and hint of the empty layout: what to do, or what several selected
    // rows hold.
    std::pair<QString, QString> emptyTexts() const;
    void clearEmpty();
    // The preview card of the old ones, or a new one, showing `content`.
    QWidget* previewSection(QWidget* content, const QList<QPointer<QWidget>>& old);
    QWidget* actionsRow(bool isFolder, const QList<QPointer<QWidget>>& old);
    // The details card with `rows` (and, for an object, the Edit Metadata link): the
    // old one with its values replaced when its rows name the same fields.
    QWidget* detailsSection(std::vector<DetailRow> rows, bool isFolder, const QList<QPointer<QWidget>>& old);
    QWidget* shareSection(const QList<QPointer<QWidget>>& old);
    // Puts `cards` in the stack in their order and lets go of the old ones not among them.
    void place(const QList<QPointer<QWidget>>& old, qsizetype focusedStop);
    void copyToClipboard(const QString& text);
    void previewVisibilityChanged();
    // The controls of the cards that Tab stops at, in its order; a disabled one too,
    // which keeps its place for when it is enabled (a player's position, once the
    // sound can be sought).
    static QList<QWidget*> tabStops(const QList<QPointer<QWidget>>& cards);

    AppState& m_state;
    QGridLayout* m_root;
    OverlayScrollView* m_scroll;
    QWidget* m_document;
    QVBoxLayout* m_stack;
    QPointer<QWidget> m_emptyBox;
    PreviewHost* m_previews;
    QPointer<QWidget> m_previewContent;
    QList<QPointer<QWidget>> m_cards;
    // The cards a rebuild may keep, with what tells whether they fit the new selection.
    QPointer<QWidget> m_previewSection;
    QPointer<QWidget> m_previewCard;
    QList<QPointer<QWidget>> m_leavingContent;  // taken out of the preview card, to go once placed
    QPointer<QWidget> m_actionsRow;
    bool m_actionsForFolder = false;
    QPointer<QWidget> m_detailsSection;
    bool m_detailsForFolder = false;
    std::vector<DetailRow> m_detailRows;
    QList<QPointer<QWidget>> m_detailRowWidgets;
    QPointer<QWidget> m_shareSection;
    QString m_cardsLanguage;  // the language the kept cards were made in
    Layout m_layout = Layout::empty;
    QString m_shownSubject;  // the bucket and the object or folder last built
    bool m_showingPreview;
    CoalescedCall m_rebuild;
};

}  // namespace tarn
