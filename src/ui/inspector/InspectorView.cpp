#include "ui/inspector/InspectorView.h"

#include "app/state/AppState.h"
#include "app/text/L10n.h"
#include "core/text/ByteFormatter.h"
#include "ui/inspector/ActionTile.h"
#include "ui/inspector/DetailsCard.h"
#include "ui/inspector/InspectorDetails.h"
#include "ui/inspector/InspectorRows.h"
#include "ui/preview/PreviewHost.h"
#include "ui/preview/PreviewLook.h"
#include "ui/theme/QuietShow.h"
#include "ui/theme/TarnTheme.h"
#include "ui/views/Announcer.h"
#include "ui/views/IconView.h"
#include "ui/views/OverlayScrollView.h"
#include "ui/views/PlainText.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QImage>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

namespace tarn {

namespace {

constexpr int kStackSpacing = 16;
constexpr int kStackVerticalInset = 22;
constexpr int kStackHorizontalInset = 20;
constexpr int kTileSpacing = 8;
// The empty state's box keeps this much of the pane's width free around it.
constexpr int kEmptyBoxMargin = 48;
// About the width the cards are shown at, for drawing them once ahead.
constexpr int kPreparedWidth = 300;
// How long the pane rests, after the frame that moved the selection, before it
// follows. The table's own frame (the rows, and the whole table when End jumps to a
// page just come) goes to the display first, and the pane in the next one, so that
// neither frame keeps the window from input for long, and the loop can take a key
// between the two; the rest lets the display server take the first frame's pixels
// before the second's are sent. Nobody sees the pane a few milliseconds later.
constexpr std::chrono::milliseconds kFollowAfter(4);

// Where `widget` comes in `layout` and the layouts within it, counting every item
// before it in `counted`; -1 when it is not there.
int placeIn(const QLayout* layout, const QWidget* widget, int& counted)
{
    for (int at = 0; at < layout->count(); ++at) {
        QLayoutItem* item = layout->itemAt(at);
        if (item->widget() == widget) {
            return counted;
        }
        ++counted;
        if (const QLayout* inner = item->layout()) {
            if (const int found = placeIn(inner, widget, counted); found >= 0) {
                return found;
            }
        }
    }
    return -1;
}

// Where a widget is shown within `root`, from the root down: each ancestor's place in
// its parent's layout (or, outside any, after the laid out ones, among the children).
// Rows made later than the cards below them still come before them.
std::vector<int> shownPlace(const QWidget* widget, const QWidget* root)
{
    std::vector<int> place;
    for (const QWidget* at = widget; at != root && at->parentWidget() != nullptr; at = at->parentWidget()) {
        const QWidget* parent = at->parentWidget();
        int counted = 0;
        const int inLayout = parent->layout() != nullptr ? placeIn(parent->layout(), at, counted) : -1;
        place.push_back(inLayout >= 0 ? inLayout : counted + static_cast<int>(parent->children().indexOf(at)));
    }
    std::reverse(place.begin(), place.end());
    return place;
}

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

// The last control Tab reaches before the pane. The pane itself keeps its place in the
// window's focus chain: it was made with the window's content, after the browser.
QWidget* stopBefore(const QWidget* pane)
{
    for (QWidget* widget = pane->previousInFocusChain(); widget != nullptr && widget != pane;
         widget = widget->previousInFocusChain()) {
        if (!pane->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
            return widget;
        }
    }
    return nullptr;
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
    , m_rebuild(this, [this] { rebuild(); }, kFollowAfter)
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

    makeCards();

    connect(&m_state, &AppState::inlinePreviewStateChanged, this, [this] { m_rebuild.request(); });
    connect(m_previews, &PreviewHost::viewCanBeMade, this, [this] { m_rebuild.request(); });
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
    // The row of the layout shown; the other one waits, hidden, for its next use.
    const QWidget* row = m_layout == Layout::object ? m_objectActions.data()
                         : m_layout == Layout::folder ? m_folderActions.data()
                                                      : nullptr;
    return row != nullptr ? row->findChildren<ActionTile*>() : QList<ActionTile*>();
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
    // A button the keyboard is on keeps its place: the same one of the cards shown
    // next takes the focus, rather than whatever follows the pane in the window.
    const qsizetype focusedStop = tabStops({m_shownCards}).indexOf(QApplication::focusWidget());
    m_previewContent = nullptr;
    // Cards made in another language are made anew.
    if (L10n::languageCode() != m_cardsLanguage) {
        makeCards();
    }
    // What is shown, told apart from anything else the pane could show.
    QString subject = m_state.selectedBucketID() ? QString::fromStdString(m_state.selectedBucketID()->toString())
                                                 : QString();
    if (const std::optional<ObjectItem> object = m_state.inspectorObject()) {
        buildObject(*object);
        subject += QStringLiteral("|object|") + QString::fromStdString(object->key);
    } else {
        m_previews->dropCachedPreview();
        if (const std::optional<ObjectPrefix> prefix = m_state.inspectorPrefix()) {
            buildFolder(*prefix);
            subject += QStringLiteral("|folder|") + QString::fromStdString(prefix->prefix);
        } else {
            buildEmpty();
            subject.clear();
        }
    }
    place(m_layout == Layout::object ? m_objectCards.data()
          : m_layout == Layout::folder ? m_folderCards.data()
                                       : nullptr,
          focusedStop);
    // Shown last, with its cards in place: a widget shown in a visible window with the
    // pointer over its parent asks the display server where the pointer is (a round
    // trip, the thread waiting), and the cards shown inside a hidden area ask nothing.
    // So does the area's scroll bar, shown once the area has found that the cards do not
    // fit: the area finds it now, while hidden, rather than once shown.
    if (m_layout != Layout::empty && m_scroll->isHidden()) {
        QEvent layoutRequest(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(m_scroll, &layoutRequest);
        showQuietly(m_scroll);
    }
    // Another selection is read from its top; the same one, rebuilt because its
    // details or preview arrived, stays where the user scrolled it.
    if (subject != m_shownSubject) {
        m_shownSubject = std::move(subject);
        m_scroll->verticalScrollBar()->setValue(0);
    }
    // The cards take their sizes now, before the window paints them. Left to the event
    // loop, the layout comes after a frame already asked for: the pane is painted and
    // sent to the display once as it was and again as laid out, and a label that cuts
    // its text to its new width asks for one more.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void InspectorView::makeCards()
{
    for (QWidget* cards : {m_objectCards.data(), m_folderCards.data()}) {
        if (cards != nullptr) {
            m_stack->removeWidget(cards);
            cards->hide();
            cards->deleteLater();
        }
    }
    // The previews' views live in the preview card, which goes; they are made again
    // in the language now.
    m_previews->forgetViews();
    m_cardsLanguage = L10n::languageCode();
    const auto copy = [this](const QString& text) { copyToClipboard(text); };
    const auto column = [](const QList<QWidget*>& cards) {
        auto* widget = new QWidget();
        auto* layout = new QVBoxLayout(widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(kStackSpacing);
        for (QWidget* card : cards) {
            layout->addWidget(card);
        }
        // Shown as a whole, once a selection of its kind comes.
        widget->hide();
        return widget;
    };

    m_previewCard = new QWidget();
    auto* cardLayout = new QVBoxLayout(m_previewCard);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    // Waiting, hidden, for the selections that show them.
    for (QWidget* view : m_previews->prepareViews()) {
        view->hide();
        cardLayout->addWidget(view);
    }
    m_objectDetails = new DetailsCard(copy, InspectorRows::linkRow(L10n::t(QStringLiteral("edit_metadata")),
                                                                  QStringLiteral("pencil"),
                                                                  [self = QPointer<InspectorView>(this)] {
                                                                      if (self) {
                                                                          self->m_state.startEditMetadata();
                                                                      }
                                                                  }));
    QWidget* link = InspectorRows::linkRow(L10n::t(QStringLiteral("share_copy_link")), QStringLiteral("link"),
                                           [self = QPointer<InspectorView>(this)] {
                                               if (self && self->m_state.selectedObjectCount(1) > 0) {
                                                   self->m_state.setShowingShareSheet(true);
                                               }
                                           });
    m_objectActions = actionsRow(false);
    m_objectCards = column({InspectorRows::section(L10n::t(QStringLiteral("preview_section")), m_previewCard),
                            m_objectActions, InspectorRows::section(L10n::t(QStringLiteral("details")), m_objectDetails),
                            InspectorRows::section(L10n::t(QStringLiteral("share")), InspectorRows::vCard({link}))});
    m_folderDetails = new DetailsCard(copy);
    m_folderActions = actionsRow(true);
    m_folderCards =
        column({m_folderActions, InspectorRows::section(L10n::t(QStringLiteral("details")), m_folderDetails)});
    m_stack->insertWidget(0, m_objectCards);
    m_stack->insertWidget(1, m_folderCards);
    m_shownCards = nullptr;
    prepareCards();
}

void InspectorView::prepareCards()
{
    // A first selection would style every widget of its cards, lay them out, draw
    // their icons and load their texts' glyphs; done here, once, it finds them ready.
    // The details take the rows of a usual object and of a folder.
    ObjectItem usual;
    usual.key = "prepared/object.txt";
    usual.lastModified = std::chrono::system_clock::now();
    usual.eTag = "\"0\"";
    m_objectDetails->setRows(InspectorDetails::objectRows(usual, std::nullopt));
    m_folderDetails->setRows(InspectorDetails::folderRows(ObjectPrefix{"prepared/"}));
    const qreal ratio = devicePixelRatioF();
    for (QWidget* cards : {m_objectCards.data(), m_folderCards.data()}) {
        cards->resize(kPreparedWidth, cards->sizeHint().height());
        cards->layout()->activate();
        QImage scratch((QSizeF(cards->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        scratch.setDevicePixelRatio(ratio);
        scratch.fill(Qt::transparent);
        cards->render(&scratch);
    }
}

void InspectorView::place(QWidget* cards, qsizetype focusedStop)
{
    QWidget* before = std::exchange(m_shownCards, cards);
    if (cards != nullptr) {
        showQuietly(cards);
    }
    QList<QWidget*> stops = tabStops({cards});
    // The content leaving the preview card is still in it, until hidden below.
    stops.removeIf([this](QWidget* stop) {
        return std::any_of(m_leavingContent.begin(), m_leavingContent.end(), [stop](const QPointer<QWidget>& content) {
            return content && (content == stop || content->isAncestorOf(stop));
        });
    });
    // Tab goes through the cards from top to bottom, right after what comes before the
    // pane. A preview's controls made after the pane joined the window's focus chain
    // at its end, past the toolbar: chained from there, the cards' other stops went
    // with them, and Tab from the table skipped the pane.
    if (QWidget* before = stopBefore(this); before != nullptr && !stops.isEmpty()) {
        QWidget::setTabOrder(before, stops.constFirst());
    }
    for (qsizetype at = 1; at < stops.size(); ++at) {
        QWidget::setTabOrder(stops.at(at - 1), stops.at(at));
    }
    // A button still shown keeps the keys even when a preview that takes them came
    // before it; otherwise the button at the same place among those shown now takes them.
    if (focusedStop >= 0 && !stops.isEmpty() && !stops.contains(QApplication::focusWidget())) {
        const auto enabled = std::find_if(stops.begin() + std::min(focusedStop, stops.size() - 1), stops.end(),
                                          [](const QWidget* stop) { return stop->isEnabled(); });
        if (enabled != stops.end()) {
            (*enabled)->setFocus(Qt::OtherFocusReason);
        }
    }
    // The cards of another kind wait, hidden, for their next use.
    if (before != nullptr && before != cards) {
        before->hide();
    }
    // What left the preview card waits there, hidden, when the previews show it again;
    // anything else goes.
    for (const QPointer<QWidget>& content : std::exchange(m_leavingContent, {})) {
        if (!content) {
            continue;
        }
        content->hide();
        if (!m_previews->keeps(content)) {
            m_previewCard->layout()->removeWidget(content);
            deleteAfterRest(content);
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
        // In the order Tab visits them, then in the order they are shown in: a row the
        // details made for a longer selection joins the focus chain last.
        std::vector<std::pair<std::vector<int>, QWidget*>> ordered;
        for (QWidget* widget = card->nextInFocusChain(); widget != nullptr && widget != card && !inCard.isEmpty();
             widget = widget->nextInFocusChain()) {
            if (inCard.removeOne(widget)) {
                ordered.emplace_back(shownPlace(widget, card), widget);
            }
        }
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [shown, widget] : ordered) {
            stops.append(widget);
        }
    }
    return stops;
}

void InspectorView::buildObject(const ObjectItem& object)
{
    clearEmpty();
    m_layout = Layout::object;
    QWidget* content = m_previews->preview(object, m_state.inlinePreviewState(), m_state.objectDetails());
    // Anything but the ready view of this object means the selection or its preview
    // moved on: the view kept for it stops now rather than playing on unseen.
    if (m_previews->cachedPreview() != nullptr && m_previews->cachedPreview() != content) {
        m_previews->dropCachedPreview();
    }
    showPreview(content);
    m_previewContent = content;
    m_objectDetails->setRows(InspectorDetails::objectRows(object, m_state.objectDetails()));
}

void InspectorView::buildFolder(const ObjectPrefix& prefix)
{
    clearEmpty();
    m_layout = Layout::folder;
    m_folderDetails->setRows(InspectorDetails::folderRows(prefix));
}

void InspectorView::buildEmpty()
{
    m_layout = Layout::empty;
    // One box, made once and kept: made anew for each empty selection, the one it
    // replaced went on the next turn of the event loop, and the pane was laid out and
    // painted whole once more, after the frame that showed the selection.
    if (!m_emptyBox) {
        m_emptyBox = new QWidget();
        auto* layout = new QVBoxLayout(m_emptyBox);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        m_emptyIcon = new IconView(QStringLiteral("sidebar.right"), 30, TarnTheme::color(ThemeColor::secondaryLabel));
        layout->addWidget(m_emptyIcon, 0, Qt::AlignHCenter);
        m_emptyTitle = centredLabel(QString(), 14, ThemeColor::label);
        layout->addWidget(m_emptyTitle);
        m_emptyHint = centredLabel(QString(), 12, ThemeColor::secondaryLabel);
        m_emptyHint->setWordWrap(true);
        layout->addWidget(m_emptyHint);
        m_emptyBox->hide();
        m_root->addWidget(m_emptyBox, 0, 0, Qt::AlignCenter);
    }
    const auto [title, hintText] = emptyTexts();
    m_emptyIcon->setIcon(QStringLiteral("sidebar.right"), TarnTheme::color(ThemeColor::secondaryLabel));
    m_emptyTitle->setText(title);
    PreviewLook::setTextColor(m_emptyTitle, ThemeColor::label);
    m_emptyHint->setText(hintText);
    PreviewLook::setTextColor(m_emptyHint, ThemeColor::secondaryLabel);
    m_emptyBox->setMaximumWidth(std::max(0, width() - kEmptyBoxMargin));
    m_scroll->hide();
    showQuietly(m_emptyBox);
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
        m_emptyBox->hide();
    }
}

void InspectorView::showPreview(QWidget* content)
{
    auto* cardLayout = static_cast<QVBoxLayout*>(m_previewCard->layout());
    for (int at = 0; at < cardLayout->count(); ++at) {
        QWidget* shown = cardLayout->itemAt(at)->widget();
        if (shown != nullptr && shown != content && !shown->isHidden() && !m_leavingContent.contains(shown)) {
            // Hidden once the keyboard has its new place, as a card is.
            m_leavingContent.append(shown);
        }
    }
    m_leavingContent.removeAll(content);
    if (cardLayout->indexOf(content) < 0) {
        cardLayout->addWidget(content);
    }
    showQuietly(content);
}

QWidget* InspectorView::actionsRow(bool isFolder)
{
    // Every tile reads the selection when pressed: the row of a kind serves any of it.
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
    return row;
}

void InspectorView::copyToClipboard(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    m_state.setStatusText(L10n::t(QStringLiteral("copied")));
    Announcer::say(this, L10n::t(QStringLiteral("copied")));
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
