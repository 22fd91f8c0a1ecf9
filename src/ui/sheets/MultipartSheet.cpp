/*
 * Shows the state's list of unfinished multipart uploads in a two-column table of key and start
 * date, loads further pages as the user nears the end, and lets the user refresh, abort the chosen
 * uploads, or abort all of them after a confirmation alert. The actions come in as Operations, and
 * any left empty fall back to the AppState call of the same name. State signals drive the view: a
 * new list rebuilds the rows, loading changes swap placeholder, empty text and count, and
 * selection or confirmation changes re-enable the buttons. The selection is tracked by upload
 * identity in m_shownUploadIDs, index-aligned with the rows, so it survives reloads and new pages.
 * Confirmation runs as a detached coroutine that holds the state's showingAbortConfirm flag while
 * the alert is up.
 */
#include "ui/sheets/MultipartSheet.h"

#include "app/state/AppState.h"
#include "app/state/Async.h"
#include "app/state/UiServices.h"
#include "app/text/L10n.h"
#include "ui/views/DateText.h"
#include "ui/theme/TarnStyle.h"
#include "ui/theme/TarnTheme.h"
#include "ui/views/ClearTableHeaderView.h"
#include "ui/views/PlainText.h"
#include "ui/views/SelectionBand.h"
#include "ui/views/SkeletonListView.h"
#include "ui/views/WrappingLabel.h"

#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

namespace tarn {
namespace {

constexpr int kRowHeight = 26;
constexpr int kKeyColumnWidth = 380;
constexpr int kPlaceholderInset = 6;

QTableWidgetItem* cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setToolTip(PlainText::toolTip(text));
    return item;
}

}  // namespace

MultipartSheet::MultipartSheet(AppState& state, std::function<void()> onClose, Operations operations,
                               QWidget* parent)
    : SheetView(parent)
    , m_state(state)
    , m_onClose(std::move(onClose))
    , m_operations(std::move(operations))
{
    if (!m_operations.reload) {
        // These defaults capture the AppState by reference, so they hold only while that object
        // lives.
        m_operations.reload = [&state] { state.reloadMultipartUploads(); };
    }
    if (!m_operations.loadMore) {
        m_operations.loadMore = [&state] { state.loadMoreMultipartUploads(); };
    }
    if (!m_operations.abortSelected) {
        m_operations.abortSelected = [&state] { state.abortSelectedUploads(); };
    }
    if (!m_operations.abort) {
        m_operations.abort = [&state](std::vector<MultipartUpload> uploads) { state.abort(std::move(uploads)); };
    }

    auto* subtitle = new WrappingLabel(L10n::t(QStringLiteral("multipart_uploads_subtitle")), 3, this);
    subtitle->setFont(TarnTheme::font(10));
    subtitle->setColor(TarnTheme::color(ThemeColor::secondaryLabel));
    subtitle->setFixedWidth(areaWidth);

    m_table = new QTableWidget(0, 2, this);
    m_table->setAccessibleName(L10n::t(QStringLiteral("multipart_uploads_title")));
    m_table->setHorizontalHeader(new ClearTableHeaderView(Qt::Horizontal, m_table));
    m_table->setHorizontalHeaderLabels({L10n::t(QStringLiteral("name")), L10n::t(QStringLiteral("initiated"))});
    // The key column starts 380 wide and can be dragged; the date column takes whatever width is
    // left.
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_table->setColumnWidth(0, kKeyColumnWidth);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(false);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab goes on to the buttons: a step through the cells would choose another
    // upload, and Abort would then abort that one.
    m_table->setTabKeyNavigation(false);
    m_table->setTextElideMode(Qt::ElideMiddle);
    m_table->setWordWrap(false);
    m_table->setFont(TarnTheme::font(12));
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->viewport()->setAutoFillBackground(false);
    // A fixed size keeps the placeholder and empty label, which are placed from areaWidth and
    // areaHeight, lined up with the table.
    m_table->setFixedSize(areaWidth, areaHeight);
    // One rounded band across a chosen row, as in the object table.
    m_table->setItemDelegate(new SelectionBandDelegate(m_table));
    m_table->setProperty(TarnStyle::ownSelectionProperty, true);

    // Bars over the table while the first page loads.
    m_placeholder = new SkeletonListView(6, kRowHeight, 10, m_table);
    // The bars start below the header, inset 6 on each side, so they are areaWidth minus 12 wide.
    m_placeholder->setGeometry(kPlaceholderInset, m_table->horizontalHeader()->sizeHint().height() + kPlaceholderInset,
                               areaWidth - 2 * kPlaceholderInset, m_placeholder->sizeHint().height());

    m_countLabel = makeLabel(QString(), 11, true);

    const int headerHeight = m_table->horizontalHeader()->sizeHint().height();
    m_emptyLabel = makeLabel(L10n::t(QStringLiteral("multipart_uploads_empty")), 13, true, m_table);
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    // The empty text covers the table below its header and lets clicks pass through to the table.
    m_emptyLabel->setGeometry(0, headerHeight, areaWidth, areaHeight - headerHeight);
    m_emptyLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_emptyLabel->hide();

    m_refreshButton = makeButton(L10n::t(QStringLiteral("refresh")), [this] { refresh(); });
    m_abortButton = makeButton(L10n::t(QStringLiteral("abort_upload")), [this] { abortSelected(); });
    m_abortAllButton = makeButton(L10n::t(QStringLiteral("abort_all")), [this] { abortAll(); });
    QPalette danger = m_abortAllButton->palette();
    // Red while it can act; disabled, it dims like every other button.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        danger.setColor(group, QPalette::ButtonText, TarnTheme::color(ThemeColor::systemRed));
    }
    m_abortAllButton->setPalette(danger);
    m_closeButton = makeButton(L10n::t(QStringLiteral("close")), [this] { close(); });
    setDefaultButton(m_closeButton);

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);
    buttons->addWidget(m_refreshButton);
    buttons->addWidget(m_abortButton);
    buttons->addWidget(m_abortAllButton);
    buttons->addStretch(1);
    buttons->addWidget(m_closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(12);
    // The sheet takes exactly the size its contents ask for.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(makeTitle(L10n::t(QStringLiteral("multipart_uploads_title"))), 0, Qt::AlignLeft);
    layout->addWidget(subtitle, 0, Qt::AlignLeft);
    layout->addWidget(m_table, 0, Qt::AlignLeft);
    layout->addWidget(m_countLabel, 0, Qt::AlignLeft);
    layout->addLayout(buttons);

    connect(&state, &AppState::multipartUploadsChanged, this, &MultipartSheet::showUploads);
    connect(&state, &AppState::isLoadingUploadsChanged, this, &MultipartSheet::showLoading);
    // Queued, so the check runs from the event loop after the state's change has finished, not in
    // the middle of it.
    connect(&state, &AppState::hasMoreUploadsChanged, this, &MultipartSheet::loadMoreIfNearBottom,
            Qt::QueuedConnection);
    connect(m_table->verticalScrollBar(), &QScrollBar::valueChanged, this, &MultipartSheet::loadMoreIfNearBottom);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &MultipartSheet::updateButtons);
    connect(&state, &AppState::showingAbortConfirmChanged, this, &MultipartSheet::updateButtons);
    // Fills the table at once from whatever the state already holds.
    showUploads();
}

void MultipartSheet::loadMoreIfNearBottom()
{
    // No request while there are no more pages or one is already loading, so scrolling cannot ask
    // for the same page twice.
    if (!m_state.hasMoreUploads() || m_state.isLoadingUploads()) {
        return;
    }
    // In rows: the scroll bar counts items or pixels depending on the style.
    const int lastVisible = m_table->rowAt(m_table->viewport()->height() - 1);
    if (lastVisible < 0 || lastVisible >= m_table->rowCount() - 5) {
        m_operations.loadMore();
    }
}

QString MultipartSheet::initiatedText(const MultipartUpload& upload)
{
    // An upload without a start date shows an em dash.
    return upload.initiated ? DateText::absolute(*upload.initiated) : QStringLiteral("\u2014");
}

void MultipartSheet::showUploads()
{
    const std::vector<MultipartUpload>& uploads = m_state.multipartUploads();
    // Rows are chosen by what they show: the same uploads stay chosen when a further
    // page arrives or the list is loaded again, wherever they land.
    const UploadSelection chosen = chosenUploadIDs();
    m_table->clearContents();
    m_table->setRowCount(static_cast<int>(uploads.size()));
    QItemSelection rows;
    for (int row = 0; row < static_cast<int>(uploads.size()); ++row) {
        const MultipartUpload& upload = uploads[static_cast<std::size_t>(row)];
        m_table->setItem(row, 0, cell(QString::fromStdString(upload.key)));
        m_table->setItem(row, 1, cell(initiatedText(upload)));
        // A row is selected again when its upload's identity was among those chosen before the
        // rebuild.
        if (contains(chosen, upload)) {
            rows.select(m_table->model()->index(row, 0), m_table->model()->index(row, 1));
        }
    }
    // Replaces the whole selection in one step; the selection change then updates the buttons.
    m_table->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
    // Rebuilt in row order, so row i of the table is always m_shownUploadIDs[i].
    m_shownUploadIDs.clear();
    for (const MultipartUpload& upload : uploads) {
        m_shownUploadIDs.push_back(UploadIdentity::of(upload));
    }
    // Brings placeholder, empty text, count and buttons up to date with the new list.
    showLoading();
    // After the rows are laid out, so the scroll bar knows the list's new length.
    QMetaObject::invokeMethod(this, &MultipartSheet::loadMoreIfNearBottom, Qt::QueuedConnection);
}

void MultipartSheet::showLoading()
{
    const std::size_t count = m_state.multipartUploads().size();
    const bool loading = m_state.isLoadingUploads();
    // With any rows listed neither is shown; with none, the bars show while loading and the empty
    // text once loading ends.
    m_placeholder->setVisible(loading && count == 0);
    m_emptyLabel->setVisible(!loading && count == 0);
    if (count > 0) {
        // countKey picks the plural form of the text for this count.
        m_countLabel->setText(L10n::t(L10n::countKey(QStringLiteral("multipart_uploads_count"), count), count));
    } else {
        // Empty, the text stands in the middle of the table instead.
        m_countLabel->setText(loading ? L10n::t(QStringLiteral("multipart_uploads_loading")) : QString());
    }
    updateButtons();
}

void MultipartSheet::updateButtons()
{
    // One question at a time.
    const bool asking = m_state.showingAbortConfirm();
    // Neither abort button can start a second confirmation while one is open.
    m_abortButton->setEnabled(!chosenUploadIDs().empty() && !asking);
    m_abortAllButton->setEnabled(!m_state.multipartUploads().empty() && !asking);
}

void MultipartSheet::refresh()
{
    m_operations.reload();
}

UploadSelection MultipartSheet::chosenUploadIDs() const
{
    UploadSelection chosen;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows()) {
        const auto row = static_cast<std::size_t>(index.row());
        // Selected rows without a matching identity are skipped.
        if (index.row() >= 0 && row < m_shownUploadIDs.size()) {
            chosen.insert(m_shownUploadIDs[row]);
        }
    }
    return chosen;
}

void MultipartSheet::abortSelected()
{
    const UploadSelection chosen = chosenUploadIDs();
    // With nothing chosen there is nothing to ask about; the user hears a beep.
    if (chosen.empty()) {
        m_state.ui().beep();
        return;
    }
    if (m_state.showingAbortConfirm()) {
        return;
    }
    // The chosen uploads are taken in the order of the state's list.
    std::vector<MultipartUpload> uploads;
    for (const MultipartUpload& upload : m_state.multipartUploads()) {
        if (contains(chosen, upload)) {
            uploads.push_back(upload);
        }
    }
    // The coroutine runs on its own; this method returns before the user has answered.
    startDetached(confirmAbort(std::move(uploads), false));
}

void MultipartSheet::abortAll()
{
    if (m_state.multipartUploads().empty() || m_state.showingAbortConfirm()) {
        return;
    }
    startDetached(confirmAbort(m_state.multipartUploads(), true));
}

QCoro::Task<> MultipartSheet::confirmAbort(std::vector<MultipartUpload> uploads, bool all)
{
    // Both pointers become null if their object is destroyed while the alert is up, which the code
    // after the await checks.
    const QPointer<MultipartSheet> self(this);
    const QPointer<AppState> state(&m_state);
    // What the user is asked about is what is aborted: the uploads as they were listed.
    const Operations operations = m_operations;
    // Set before the alert is shown; abortSelected and abortAll refuse to ask again while it stays
    // set.
    m_state.setShowingAbortConfirm(true);
    const auto count = static_cast<qint64>(uploads.size());
    UiServices::Alert alert(
        UiServices::Alert::Style::warning,
        L10n::t(all ? QStringLiteral("abort_all_confirm_title")
                    : L10n::countKey(QStringLiteral("abort_upload_confirm_title"), count)),
        L10n::t(all ? QStringLiteral("abort_all_confirm_message")
                    : L10n::countKey(QStringLiteral("abort_upload_confirm_message"), count)),
        L10n::t(all ? QStringLiteral("abort_all") : QStringLiteral("abort_upload")), L10n::t(QStringLiteral("cancel")));
    alert.destructive = true;
    alert.named = AlertNames::firstOf(uploads.size(), [&uploads](std::size_t i) {
        return QString::fromStdString(uploads[i].key);
    });
    QCoro::Task<bool> asking = m_state.ui().showAlert(alert);
    const bool confirmed = co_await std::move(asking);
    // With the state gone there is nothing left to update or abort.
    if (!state) {
        co_return;
    }
    // Cleared whatever the answer, so the buttons can ask again.
    state->setShowingAbortConfirm(false);
    // Only while the sheet that asked is still open: closing it answered no.
    if (!confirmed || !self) {
        co_return;
    }
    if (all) {
        // Abort all acts on the uploads listed when the question was asked, not on a later list.
        operations.abort(std::move(uploads));
        co_return;
    }
    UploadSelection chosen;
    for (const MultipartUpload& upload : uploads) {
        chosen.insert(UploadIdentity::of(upload));
    }
    // The state's selection is replaced with the uploads the user confirmed, since abortSelected
    // acts on that selection.
    state->setSelectedUploadIDs(std::move(chosen));
    operations.abortSelected();
}

void MultipartSheet::close()
{
    // Runs a copy of the callback, so it outlives the sheet if the callback destroys it.
    const std::function<void()> onClose = m_onClose;
    if (onClose) {
        onClose();
    }
}

}  // namespace tarn
