#include "ui/inspector/InspectorView.h"

#include "app/state/AppState.h"
#include "app/text/L10n.h"
#include "core/text/ByteFormatter.h"
#include "ui/inspector/ActionTile.h"
#include "ui/inspector/InspectorDetails.h"
#include "ui/inspector/InspectorRows.h"
#include "ui/preview/PreviewHost.h"
#include "ui/preview/PreviewLook.h"
#include "ui/theme/TarnTheme.h"
#include "ui/views/IconView.h"
#include "ui/views/OverlayScrollView.h"
#include "ui/views/PlainText.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace tarn {

namespace {

constexpr int kStackSpacing = 16;
constexpr int kStackVerticalInset = 22;
constexpr int kStackHorizontalInset = 20;
constexpr int kTileSpacing = 8;
// The empty state's box keeps this much of the pane's width free around it.
constexpr int kEmptyBoxMargin = 48;

PreviewActions desktopActions(AppState& state)
{
    // The state's services are looked up at each use: the window sets them after the
    // content is built, and tests replace them.
    PreviewActions actions;
    actions.openLink = [&state](const QUrl& url) { state.ui().openUrl(url); };
    actions.openWithDefaultApplication = [&state](const std::filesystem::path& file) {
        startDetached(state.openDownloadedFile(file));
    };
    return actions;
}

QLabel* centredLabel(const QString& text, int pixelSize, ThemeColor color)
{
    auto* label = new QLabel(text);
    PlainText::apply(label);
    label->setFont(TarnTheme::font(pixelSize));
    label->setAlignment(Qt::AlignCenter);
    PreviewLook::setTextColor(label, color);
    return label;
}

}  // namespace

InspectorView::InspectorView(AppState& state, QWidget* parent)
    : InspectorView(state, desktopActions(state), parent)
{
}

InspectorView::InspectorView(AppState& state, PreviewActions actions, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_root(new QGridLayout(this))
    , m_scroll(new OverlayScrollView())
    , m_document(new QWidget())
    , m_stack(new QVBoxLayout(m_document))
    , m_previews(new PreviewHost(std::move(actions), &state, this))
    , m_showingPreview(state.showingPreview())
    , m_rebuild(this, [this] { rebuild(); })
{
    m_stack->setContentsMargins(kStackHorizontalInset, kStackVerticalInset, kStackHorizontalInset,
                                kStackVerticalInset);
    m_stack->setSpacing(kStackSpacing);
    // The cards start at the top; the room below them stays empty.
    m_stack->addStretch(1);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes from the table straight to the pane's buttons (which the area scrolls
    // into sight), not to the area itself, which shows no focus.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidget(m_document);
    // The container's surface shows through (a scroll area fills its widget's background).
    m_document->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->addWidget(m_scroll, 0, 0);

    connect(&m_state, &AppState::inlinePreviewStateChanged, this, [this] { m_rebuild.request(); });
    connect(&m_state, &AppState::objectDetailsChanged, this, [this] { m_rebuild.request(); });
    connect(&m_state, &AppState::showingPreviewChanged, this, &InspectorView::previewVisibilityChanged);
    // Several rows selected are told in the empty layout, which the preview state
    // alone does not renew (it stays empty from one such selection to the next).
    connect(&m_state, &AppState::selectedObjectKeysChanged, this, [this] {
        if (m_layout == Layout::empty) {
            m_rebuild.request();
        }
    });
    rebuild();
}

InspectorView::~InspectorView() = default;

QList<ActionTile*> InspectorView::actionTiles() const
{
    return m_document->findChildren<ActionTile*>();
}

void InspectorView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_emptyBox) {
        m_emptyBox->setMaximumWidth(std::max(0, width() - kEmptyBoxMargin));
    }
}

void InspectorView::rebuild()
{
    if (!m_state.showingPreview()) {
        // Hidden: built again once it is shown (previewVisibilityChanged).
        return;
    }
    // The old cards that are not kept go only after the new ones are in.
    const QList<QPointer<QWidget>> old = std::exchange(m_cards, {});
    // A button the keyboard is on keeps its place: the same one of the new cards
    // takes the focus, rather than whatever follows the pane in the window.
    const qsizetype focusedStop = tabStops(old).indexOf(QApplication::focusWidget());
    m_previewContent = nullptr;
    // Cards made in another language are made anew rather than kept.
    if (const QString language = L10n::languageCode(); language != m_cardsLanguage) {
        m_cardsLanguage = language;
        m_previewSection = nullptr;
        m_actionsRow = nullptr;
        m_detailsSection = nullptr;
        m_shareSection = nullptr;
    }
    // What is shown, told apart from anything else the pane could show.
    QString subject = m_state.selectedBucketID() ? QString::fromStdString(m_state.selectedBucketID()->toString())
                                                 : QString();
    if (const std::optional<ObjectItem> object = m_state.inspectorObject()) {
        buildObject(*object, old);
        subject += QStringLiteral("|object|") + QString::fromStdString(object->key);
    } else {
        m_previews->dropCachedPreview();
        if (const std::optional<ObjectPrefix> prefix = m_state.inspectorPrefix()) {
            buildFolder(*prefix, old);
            subject += QStringLiteral("|folder|") + QString::fromStdString(prefix->prefix);
        } else {
            buildEmpty();
            subject.clear();
        }
    }
    place(old, focusedStop);
    // Another selection is read from its top; the same one, rebuilt because its
    // details or preview arrived, stays where the user scrolled it.
    if (subject != m_shownSubject) {
        m_shownSubject = std::move(subject);
        m_scroll->verticalScrollBar()->setValue(0);
    }
}

void InspectorView::place(const QList<QPointer<QWidget>>& old, qsizetype focusedStop)
{
    QList<QWidget*> dropped;
    for (const QPointer<QWidget>& card : old) {
        if (card && !m_cards.contains(card)) {
            m_stack->removeWidget(card);
            dropped.append(card);
        }
    }
    // Kept cards are already in the stack, in their order; new ones go between them.
    for (qsizetype at = 0; at < m_cards.size(); ++at) {
        QWidget* card = m_cards.at(at);
        if (m_stack->indexOf(card) != at) {
            m_stack->removeWidget(card);
            m_stack->insertWidget(static_cast<int>(at), card);
        }
        card->show();
    }
    QList<QWidget*> stops = tabStops(m_cards);
    // The content leaving the kept preview card is still in it, until hidden below.
    stops.removeIf([this](QWidget* stop) {
        return std::any_of(m_leavingContent.begin(), m_leavingContent.end(), [stop](const QPointer<QWidget>& content) {
            return content && (content == stop || content->isAncestorOf(stop));
        });
    });
    // Tab goes through the cards from top to bottom, whichever of them were kept.
    for (qsizetype at = 1; at < stops.size(); ++at) {
        QWidget::setTabOrder(stops.at(at - 1), stops.at(at));
    }
    // A kept button keeps the keys even when a preview that takes them came before it;
    // otherwise the button at the same place among the new ones takes them.
    if (focusedStop >= 0 && !stops.isEmpty() && !stops.contains(QApplication::focusWidget())) {
        const auto enabled = std::find_if(stops.begin() + std::min(focusedStop, stops.size() - 1), stops.end(),
                                          [](const QWidget* stop) { return stop->isEnabled(); });
        if (enabled != stops.end()) {
            (*enabled)->setFocus(Qt::OtherFocusReason);
        }
    }
    for (QWidget* card : dropped) {
        card->hide();
        // Later: a rebuild may be asked for from inside one of its buttons.
        card->deleteLater();
    }
    // What left the kept preview card is another object's view (the ready view that is
    // still wanted is the card's content again, and never leaves): it goes, as it went
    // with its card when the preview card was made anew.
    for (const QPointer<QWidget>& content : std::exchange(m_leavingContent, {})) {
        if (content) {
            content->hide();
            content->deleteLater();
        }
    }
}

QList<QWidget*> InspectorView::tabStops(const QList<QPointer<QWidget>>& cards)
{
    QList<QWidget*> stops;
    for (const QPointer<QWidget>& card : cards) {
        if (!card) {
            continue;
        }
        QList<QWidget*> inCard;
        for (QWidget* widget : card->findChildren<QWidget*>()) {
            if ((widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget->isVisibleTo(card) &&
                widget->focusProxy() == nullptr) {
                inCard.append(widget);
            }
        }
        // In the order Tab visits them.
        QList<QWidget*> ordered;
        for (QWidget* widget = card->nextInFocusChain(); widget != nullptr && widget != card && !inCard.isEmpty();
             widget = widget->nextInFocusChain()) {
            if (inCard.removeOne(widget)) {
                ordered.append(widget);
            }
        }
        stops += ordered;
    }
    return stops;
}

void InspectorView::buildObject(const ObjectItem& object, const QList<QPointer<QWidget>>& old)
{
    clearEmpty();
    m_layout = Layout::object;
    QWidget* content = m_previews->preview(object, m_state.inlinePreviewState(), m_state.objectDetails());
    // Anything but the ready view of this object means the selection or its preview
    // moved on: the view kept for it stops now rather than playing on unseen.
    if (m_previews->cachedPreview() != nullptr && m_previews->cachedPreview() != content) {
        m_previews->dropCachedPreview();
    }
    m_cards.append(previewSection(content, old));
    m_previewContent = content;
    m_cards.append(actionsRow(false, old));
    m_cards.append(detailsSection(InspectorDetails::objectRows(object, m_state.objectDetails()), false, old));
    m_cards.append(shareSection(old));
}

void InspectorView::buildFolder(const ObjectPrefix& prefix, const QList<QPointer<QWidget>>& old)
{
    clearEmpty();
    m_layout = Layout::folder;
    m_cards.append(actionsRow(true, old));
    m_cards.append(detailsSection(InspectorDetails::folderRows(prefix), true, old));
}

void InspectorView::buildEmpty()
{
    m_layout = Layout::empty;
    auto* box = new QWidget();
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    const auto [title, hintText] = emptyTexts();
    layout->addWidget(new IconView(QStringLiteral("sidebar.right"), 30, TarnTheme::color(ThemeColor::secondaryLabel)), 0,
                      Qt::AlignHCenter);
    layout->addWidget(centredLabel(title, 14, ThemeColor::label));
    QLabel* hint = centredLabel(hintText, 12, ThemeColor::secondaryLabel);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    box->setMaximumWidth(std::max(0, width() - kEmptyBoxMargin));
    m_scroll->hide();
    m_root->addWidget(box, 0, 0, Qt::AlignCenter);
    box->show();
    if (m_emptyBox) {
        m_emptyBox->hide();
        m_emptyBox->deleteLater();
    }
    m_emptyBox = box;
}

std::pair<QString, QString> InspectorView::emptyTexts() const
{
    // Several rows selected: how many, and what they hold, rather than "nothing".
    // Counted, not read row by row: the selection may be a whole folder's.
    const AppState::SelectionSummary selected = m_state.selectionSummary();
    const auto count = static_cast<qint64>(selected.objects + selected.folders);
    if (count < 2) {
        return {L10n::t(QStringLiteral("preview_select_object")), L10n::t(QStringLiteral("preview_select_object_hint"))};
    }
    QStringList parts;
    if (selected.objects > 0) {
        const auto files = static_cast<qint64>(selected.objects);
        parts.append(L10n::t(L10n::countKey(QStringLiteral("selected_files"), files), files,
                             QString::fromStdString(ByteFormatter::string(selected.bytes))));
    }
    if (selected.folders > 0) {
        const auto shown = static_cast<qint64>(selected.folders);
        parts.append(L10n::t(L10n::countKey(QStringLiteral("selected_folders"), shown), shown));
    }
    return {L10n::t(L10n::countKey(QStringLiteral("selected_items"), count), count),
            parts.join(QStringLiteral(" · "))};
}

void InspectorView::clearEmpty()
{
    if (m_emptyBox) {
        m_root->removeWidget(m_emptyBox);
        m_emptyBox->hide();
        m_emptyBox->deleteLater();
        m_emptyBox = nullptr;
    }
    m_scroll->show();
}

QWidget* InspectorView::previewSection(QWidget* content, const QList<QPointer<QWidget>>& old)
{
    if (!m_previewSection || !m_previewCard || !old.contains(m_previewSection)) {
        m_previewCard = new QWidget();
        auto* cardLayout = new QVBoxLayout(m_previewCard);
        cardLayout->setContentsMargins(0, 0, 0, 0);
        m_previewSection = InspectorRows::section(L10n::t(QStringLiteral("preview_section")), m_previewCard);
    }
    auto* cardLayout = static_cast<QVBoxLayout*>(m_previewCard->layout());
    for (int at = cardLayout->count() - 1; at >= 0; --at) {
        QWidget* shown = cardLayout->itemAt(at)->widget();
        if (shown != nullptr && shown != content) {
            // Hidden once the keyboard has its new place, as an old card is.
            cardLayout->removeWidget(shown);
            m_leavingContent.append(shown);
        }
    }
    if (cardLayout->indexOf(content) < 0) {
        cardLayout->addWidget(content);
    }
    content->show();
    return m_previewSection;
}

QWidget* InspectorView::actionsRow(bool isFolder, const QList<QPointer<QWidget>>& old)
{
    // Every tile reads the selection when pressed: the row of the same kind serves any.
    if (m_actionsRow && old.contains(m_actionsRow) && m_actionsForFolder == isFolder) {
        return m_actionsRow;
    }
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kTileSpacing);
    QPointer<InspectorView> self(this);
    auto tile = [&](const char* titleKey, const QString& icon, bool destructive, std::function<void()> action) {
        auto* button = new ActionTile(L10n::t(QString::fromLatin1(titleKey)), icon, destructive);
        connect(button, &ActionTile::clicked, this, [self, action = std::move(action)] {
            if (self) {
                action();
            }
        });
        layout->addWidget(button, 1);
    };
    if (isFolder) {
        tile("open", QStringLiteral("folder"), false, [this] {
            // Whatever is selected when the tile is pressed, not when it was built.
            if (const std::optional<ObjectPrefix> prefix = m_state.inspectorPrefix()) {
                m_state.enterPrefix(prefix->prefix);
            }
        });
    } else {
        tile("open", QStringLiteral("arrow.up.right.square"), false,
             [this] { startDetached(m_state.openSelectedObject()); });
    }
    tile("download", QStringLiteral("square.and.arrow.down"), false,
         [this] { startDetached(m_state.downloadSelectedObjects()); });
    tile("rename_move", QStringLiteral("arrowshape.turn.up.right"), false, [this] { m_state.startRenameMove(); });
    tile("delete", QStringLiteral("trash"), true, [this] { m_state.setShowingDeleteConfirm(true); });
    m_actionsRow = row;
    m_actionsForFolder = isFolder;
    return row;
}

QWidget* InspectorView::detailsSection(std::vector<DetailRow> rows, bool isFolder,
                                      const QList<QPointer<QWidget>>& old)
{
    const bool sameRows =
        std::equal(rows.begin(), rows.end(), m_detailRows.begin(), m_detailRows.end(), InspectorRows::sameShape);
    // The rows are the section's children: a section still there has them all.
    if (m_detailsSection && old.contains(m_detailsSection) && m_detailsForFolder == isFolder && sameRows) {
        for (std::size_t at = 0; at < rows.size(); ++at) {
            if (!(rows.at(at) == m_detailRows.at(at))) {
                InspectorRows::updateMetaRow(m_detailRowWidgets.at(static_cast<qsizetype>(at)), rows.at(at));
            }
        }
        m_detailRows = std::move(rows);
        return m_detailsSection;
    }
    QList<QWidget*> views;
    m_detailRowWidgets.clear();
    for (const DetailRow& row : rows) {
        QWidget* view = InspectorRows::metaRow(row, [this](const QString& text) { copyToClipboard(text); });
        views.append(view);
        m_detailRowWidgets.append(view);
    }
    if (!isFolder) {
        views.append(InspectorRows::linkRow(L10n::t(QStringLiteral("edit_metadata")), QStringLiteral("pencil"),
                                            [self = QPointer<InspectorView>(this)] {
                                                if (self) {
                                                    self->m_state.startEditMetadata();
                                                }
                                            }));
    }
    m_detailsSection = InspectorRows::section(L10n::t(QStringLiteral("details")), InspectorRows::vCard(views));
    m_detailsForFolder = isFolder;
    m_detailRows = std::move(rows);
    return m_detailsSection;
}

QWidget* InspectorView::shareSection(const QList<QPointer<QWidget>>& old)
{
    if (m_shareSection && old.contains(m_shareSection)) {
        return m_shareSection;
    }
    QWidget* link = InspectorRows::linkRow(L10n::t(QStringLiteral("share_copy_link")), QStringLiteral("link"),
                                           [self = QPointer<InspectorView>(this)] {
                                               if (self && self->m_state.selectedObjectCount(1) > 0) {
                                                   self->m_state.setShowingShareSheet(true);
                                               }
                                           });
    m_shareSection = InspectorRows::section(L10n::t(QStringLiteral("share")), InspectorRows::vCard({link}));
    return m_shareSection;
}

void InspectorView::copyToClipboard(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    m_state.setStatusText(L10n::t(QStringLiteral("copied")));
}

void InspectorView::previewVisibilityChanged()
{
    const bool showing = m_state.showingPreview();
    if (showing == m_showingPreview) {
        return;
    }
    m_showingPreview = showing;
    if (showing) {
        rebuild();
    } else {
        // Nothing plays on in a pane that slides away; the view is made anew when it
        // comes back.
        m_previews->dropCachedPreview();
    }
}

}  // namespace tarn
