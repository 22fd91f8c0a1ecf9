#pragma once

#include "core/storage/StorageModels.h"
#include "ui/preview/PreviewActions.h"
#include "ui/window/CoalescedCall.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <utility>
#include <vector>

class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace tarn {

class ActionTile;
class AppState;
class DetailsCard;
class IconView;
class OverlayScrollView;
class PreviewHost;

// The right-hand pane: what is selected in the browser. One object shows its preview,
// four action tiles, its details with its user metadata, and the share link; one
// folder the tiles and a short details card; several rows how many they are and
// what they hold; anything else a centred hint. Everything
// shown is read from the state when the pane rebuilds, which it does once for each
// burst of changes of the preview state and the object's details (the state publishes
// them when the selection changes); every button calls a state operation or sets one
// of its sheet flags, reading the selection when pressed. The cards of both layouts
// are made with the pane and kept: a rebuild shows those of its layout, hides the
// others and sets their values (the details' rows are kept too, a selection's lines
// shown in the rows of the ones before), so that moving the selection costs no widget
// made or laid out from nothing, even the first time. The ready preview view outlives
// a rebuild, so a video plays on while the details arrive; it is stopped when the
// selection moves on and when the preview pane is hidden. A hidden pane builds
// nothing until it is shown again.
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
    QWidget* emptyBox() const { return m_layout == Layout::empty ? m_emptyBox.data() : nullptr; }
    PreviewHost* previews() const { return m_previews; }
    // What the preview card shows: the ready view, the ring or a text; null without it.
    QWidget* previewContent() const { return m_previewContent; }
    QList<ActionTile*> actionTiles() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Every card of the object and folder layouts, made once (and again in another
    // language) and hidden until a layout shows it.
    void makeCards();
    // Styles, lays out and draws the cards once, so that the first selection of each
    // layout finds their widgets polished, their icons drawn and their glyphs loaded.
    void prepareCards();
    void buildObject(const ObjectItem& object);
    void buildFolder(const ObjectPrefix& prefix);
    void buildEmpty();
    // The title and hint of the empty layout: what to do, or what several selected
    // rows hold.
    std::pair<QString, QString> emptyTexts() const;
    void clearEmpty();
    // Shows `content` in the preview card; what it showed leaves once placed.
    void showPreview(QWidget* content);
    QWidget* actionsRow(bool isFolder);
    // Shows `cards` (the column of the layout built, or none) and hides the other,
    // keeping the keyboard on its button or on the one at its place among those shown.
    void place(QWidget* cards, qsizetype focusedStop);
    void copyToClipboard(const QString& text);
    void previewVisibilityChanged();
    // The controls of the cards that Tab stops at, in the order they are shown in; a
    // disabled one too, which keeps its place for when it is enabled (a player's
    // position, once the sound can be sought).
    static QList<QWidget*> tabStops(const QList<QPointer<QWidget>>& cards);

    AppState& m_state;
    QGridLayout* m_root;
    OverlayScrollView* m_scroll;
    QWidget* m_document;
    QVBoxLayout* m_stack;
    QPointer<QWidget> m_emptyBox;
    IconView* m_emptyIcon = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyHint = nullptr;
    PreviewHost* m_previews;
    QPointer<QWidget> m_previewContent;
    // The cards of an object and those of a folder, each in a column of its own; the
    // column shown (none in the empty layout).
    QPointer<QWidget> m_objectCards;
    QPointer<QWidget> m_folderCards;
    QWidget* m_shownCards = nullptr;
    QPointer<QWidget> m_previewCard;
    QList<QPointer<QWidget>> m_leavingContent;  // leaving the preview card, once placed
    QPointer<QWidget> m_objectActions;
    QPointer<QWidget> m_folderActions;
    QPointer<DetailsCard> m_objectDetails;
    QPointer<DetailsCard> m_folderDetails;
    QString m_cardsLanguage;  // the language the kept cards were made in
    Layout m_layout = Layout::empty;
    QString m_shownSubject;  // the bucket and the object or folder last built
    bool m_showingPreview;
    CoalescedCall m_rebuild;
};

}  // namespace tarn
