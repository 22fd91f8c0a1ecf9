/*
 * Builds the share sheet's form and turns its choices into links. The constructor fills in the
 * missing operations from AppState, builds the rows and starts preselect, which fetches the
 * preferred kind and domain asynchronously, enables the pop-ups and makes the first links; until
 * then kind, domain and Copy All stay disabled. Each generate bumps m_generation, resets the shown
 * text and starts makeLinks detached; a run whose generation is no longer current, or whose sheet
 * is gone, stops without touching the view. readDomains re-reads the bucket's CDN domains on each
 * generate and keeps the chosen one by id.
 */
#include "ui/sheets/ShareSheet.h"

#include "app/state/AppState.h"
#include "app/state/Async.h"
#include "app/state/UiServices.h"
#include "app/text/L10n.h"
#include "core/preview/ObjectPreview.h"
#include "app/transfers/TransferCenter.h"
#include "core/config/KeychainError.h"
#include "core/storage/MakerService.h"
#include "ui/theme/TarnStyle.h"
#include "ui/theme/TarnTheme.h"
#include "ui/views/Announcer.h"

#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <string_view>
#include <utility>

namespace tarn {
namespace {

constexpr int kLinkHeight = 160;
constexpr int kDomainBoxMinimumWidth = 180;
// Used when the TTL field does not hold a whole number; it is also the TTL field's starting text.
constexpr std::int64_t kDefaultTTLSeconds = 3600;

QString unavailableText()
{
    return L10n::t(QStringLiteral("share_link_unavailable"));
}

// The placeholder uses the same key as the row's title and shows only while the field is empty.
QLineEdit* numberField(const QString& key, const QString& initial, QWidget* parent)
{
    auto* field = new QLineEdit(initial, parent);
    field->setPlaceholderText(L10n::t(key));
    field->setFont(TarnTheme::font(12));
    field->setFixedWidth(ShareSheet::fieldWidth);
    return field;
}

// Sets both roles, so it colours labels (WindowText) and text editors (Text) alike.
void setTextColor(QWidget* widget, ThemeColor role)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, TarnTheme::color(role));
    palette.setColor(QPalette::Text, TarnTheme::color(role));
    widget->setPalette(palette);
}

}  // namespace

ShareSheet::ShareSheet(AppState& state, std::function<void()> onClose, Operations operations, QWidget* parent)
    : SheetView(parent)
    , m_state(state)
    , m_onClose(std::move(onClose))
    , m_operations(std::move(operations))
{
    // The defaults capture the state by reference, as m_state does, so the state must outlive the
    // sheet.
    if (!m_operations.preferredOption) {
        m_operations.preferredOption = [&state] { return state.preferredShareOption(); };
    }
    if (!m_operations.makeLink) {
        m_operations.makeLink = [&state](ShareLinkKind kind, ObjectItem object, std::optional<Uuid> domainID,
                                         std::int64_t expiresSeconds, std::int64_t maxRequests,
                                         std::int64_t cdnTTLSeconds) {
            return state.shareLink(kind, std::move(object), std::move(domainID), expiresSeconds, maxRequests,
                                   cdnTTLSeconds);
        };
    }
    if (const std::optional<BucketConfig> bucket = state.selectedBucket()) {
        // Without a selected bucket m_offersRequestLimit stays false and the request-limit row
        // never shows.
        m_offersRequestLimit = MakerService::isStorageEndpoint(bucket->endpoint);
    }

    m_countLabel = makeLabel(QString(), 11, true);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(10);
    header->addWidget(makeTitle(L10n::t(QStringLiteral("share_link"))), 0, Qt::AlignBaseline);
    header->addWidget(m_countLabel, 0, Qt::AlignBaseline);
    header->addStretch(1);

    m_kindBox = new QComboBox(this);
    // The box's indexes follow the order of allShareLinkKinds: selectedKind and preselect map
    // index and kind through it.
    for (ShareLinkKind kind : allShareLinkKinds) {
        const std::string_view raw = rawValue(kind);
        m_kindBox->addItem(L10n::t(QStringLiteral("share_kind_") + QLatin1String(raw.data(), raw.size())));
    }
    m_kindBox->setFont(TarnTheme::font(12));
    // A plain link is refused (403) by a bucket that is not public: said where the
    // kind is chosen, so that a link that does not open is no surprise.
    m_kindNote = makeLabel(L10n::t(QStringLiteral("share_anonymous_hint")), 11, true);
    m_kindNote->setWordWrap(true);

    m_domainBox = new QComboBox(this);
    m_domainBox->setFont(TarnTheme::font(12));
    // Wide enough to be seen as a pop-up even when all it holds is "—".
    m_domainBox->setMinimumWidth(kDomainBoxMinimumWidth);
    m_domainNote = makeLabel(L10n::t(QStringLiteral("share_no_domain_hint")), 11, true);
    m_domainNote->setWordWrap(true);
    m_domainNote->hide();
    // Runs before preselection, so m_preselected is false and the domain box is left disabled
    // whatever it holds.
    readDomains();

    m_expiresField = numberField(QStringLiteral("expires_seconds"), QStringLiteral("3600"), this);
    m_maxRequestsField = numberField(QStringLiteral("max_requests"), QStringLiteral("0"), this);
    m_ttlField = numberField(QStringLiteral("cdn_ttl_seconds"), QStringLiteral("3600"), this);
    m_expiryNote = makeLabel(QString(), 11, true);

    m_linkView = new QPlainTextEdit(this);
    m_linkView->setReadOnly(true);
    m_linkView->setAccessibleName(L10n::t(QStringLiteral("share_link_preview")));
    m_linkView->setFont(TarnTheme::font(12));
    m_linkView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_linkView->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_linkView->setFixedSize(rowWidth, kLinkHeight);
    m_linkView->document()->setDocumentMargin(6);
    setTextColor(m_linkView, ThemeColor::secondaryLabel);

    m_generateButton = makeButton(L10n::t(QStringLiteral("generate_link")), [this] { generate(); });
    m_copyButton = makeButton(L10n::t(QStringLiteral("copy_all")), [this] { copyLink(); });
    m_closeButton = makeButton(L10n::t(QStringLiteral("close")), [this] { close(); });
    setDefaultButton(m_closeButton);
    for (QPushButton* button : {m_generateButton, m_copyButton}) {
        // Room around the longer titles, as the short ones get from the minimum width.
        button->setMinimumWidth(button->sizeHint().width() + 16);
    }
    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);
    buttons->addWidget(m_generateButton);
    buttons->addWidget(m_copyButton);
    buttons->addStretch(1);
    buttons->addWidget(m_closeButton);

    m_domainRow = labeled(L10n::t(QStringLiteral("cdn_domain")), m_domainBox, m_domainNote);
    m_expiresRow = labeled(L10n::t(QStringLiteral("expires_seconds")), m_expiresField, m_expiryNote);
    m_maxRequestsRow = labeled(L10n::t(QStringLiteral("max_requests")), m_maxRequestsField);
    m_ttlRow = labeled(L10n::t(QStringLiteral("cdn_ttl_seconds")), m_ttlField);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->setSpacing(12);
    // With SetFixedSize the sheet takes its layout's size hint, so showing or hiding rows resizes
    // it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(header);
    layout->addWidget(labeled(L10n::t(QStringLiteral("link_kind")), m_kindBox, m_kindNote), 0, Qt::AlignLeft);
    layout->addWidget(m_domainRow, 0, Qt::AlignLeft);
    layout->addWidget(m_expiresRow, 0, Qt::AlignLeft);
    layout->addWidget(m_maxRequestsRow, 0, Qt::AlignLeft);
    layout->addWidget(m_ttlRow, 0, Qt::AlignLeft);
    layout->addWidget(m_linkView, 0, Qt::AlignLeft);
    layout->addLayout(buttons);

    // Kind and domain wait for the preselection, which reads the keyring; Copy All
    // waits for the links.
    m_kindBox->setEnabled(false);
    m_domainBox->setEnabled(false);
    m_copyButton->setEnabled(false);
    // Rows start as for a plain link; generate sets them again for the kind the preselection
    // chooses.
    updateVisibility(ShareLinkKind::anonymous);
    updateExpiryNote();
    // The note follows every keystroke in the lifetime field, not only Generate.
    connect(m_expiresField, &QLineEdit::textChanged, this, &ShareSheet::updateExpiryNote);
    // Index changes before preselection, including those preselect itself makes, do not generate;
    // preselect calls generate once when it is done.
    connect(m_kindBox, &QComboBox::currentIndexChanged, this, [this] {
        if (m_preselected) {
            generate();
        }
    });
    connect(m_domainBox, &QComboBox::currentIndexChanged, this, [this] {
        if (m_preselected) {
            generate();
        }
    });
    // The constructor returns at once; preselect guards its own resumption with a QPointer.
    startDetached(preselect());
}

QWidget* ShareSheet::labeled(const QString& title, QWidget* control, QWidget* note)
{
    auto* row = new QWidget(this);
    row->setFixedWidth(rowWidth);
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    QLabel* label = makeLabel(title, 12, false);
    // The fixed width puts every row's control at the same x: labelWidth 110 plus spacing 10 gives
    // 120 pixels.
    label->setFixedWidth(labelWidth);
    label->setParent(row);
    label->setBuddy(control);
    grid->addWidget(label, 0, 0, Qt::AlignVCenter);
    control->setParent(row);
    grid->addWidget(control, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
    if (note != nullptr) {
        note->setParent(row);
        // A wrapped note is measured at the width it gets: the sheet sizes itself from
        // size hints, which guess a wrapped label's width and clip its lines otherwise.
        const int noteWidth = rowWidth - labelWidth - grid->horizontalSpacing();
        if (auto* text = qobject_cast<QLabel*>(note); text != nullptr && text->wordWrap()) {
            text->setFixedWidth(noteWidth);
            // heightForWidth gives the wrapped height at that width; the minimum keeps the
            // fixed-size layout from cutting lines off.
            text->setMinimumHeight(text->heightForWidth(noteWidth));
        }
        grid->addWidget(note, 1, 1, Qt::AlignLeft);
    }
    grid->setColumnStretch(1, 1);
    return row;
}

QCoro::Task<> ShareSheet::preselect()
{
    // Taken before the first suspension: after co_await the sheet may be gone, and self is then
    // null.
    const QPointer<ShareSheet> self(this);
    ShareOption option;
    try {
        QCoro::Task<ShareOption> asking = m_operations.preferredOption();
        // If the call throws, option keeps its default-constructed values and the lookups below
        // fall back to the first kind.
        option = co_await std::move(asking);
    } catch (const std::exception&) {
        // Without a preference the sheet still works: the first kind, chosen by hand.
    }
    if (!self) {
        co_return;
    }
    const auto kind = std::find(allShareLinkKinds.begin(), allShareLinkKinds.end(), option.kind);
    // A kind not found in allShareLinkKinds selects index 0.
    m_kindBox->setCurrentIndex(kind == allShareLinkKinds.end() ? 0
                                                               : static_cast<int>(kind - allShareLinkKinds.begin()));
    // A preferred domain no longer among the bucket's domains leaves the box where readDomains put
    // it.
    if (option.domainID) {
        const auto domain = std::find_if(m_domains.begin(), m_domains.end(),
                                         [&](const PublicDomain& candidate) { return candidate.id == *option.domainID; });
        if (domain != m_domains.end()) {
            m_domainBox->setCurrentIndex(static_cast<int>(domain - m_domains.begin()));
        }
    }
    m_kindBox->setEnabled(true);
    // Stays disabled when the box holds only the "—" entry.
    m_domainBox->setEnabled(!m_domains.empty());
    m_preselected = true;
    // Called directly because the index changes above happened while m_preselected was false and
    // so generated nothing.
    generate();
}

void ShareSheet::readDomains()
{
    std::vector<PublicDomain> domains;
    if (const std::optional<BucketConfig> bucket = m_state.selectedBucket()) {
        domains = bucket->publicDomains;
    }
    // Domains are compared by id and host only; a change in any other field leaves the box as it
    // is.
    const auto unchanged = [&] {
        return domains.size() == m_domains.size() &&
               std::equal(domains.begin(), domains.end(), m_domains.begin(),
                          [](const PublicDomain& a, const PublicDomain& b) { return a.id == b.id && a.host == b.host; });
    };
    // The count check makes the first call always fill the box: with both lists empty, unchanged()
    // alone would return early.
    if (m_domainBox->count() > 0 && unchanged()) {
        return;
    }
    // The chosen domain stays chosen wherever it now stands; gone, the first one is.
    const int index = m_domainBox->currentIndex();
    std::optional<Uuid> chosen;
    // The "—" entry of an empty list has index 0 but no element in m_domains, so it maps to no
    // chosen domain.
    if (index >= 0 && static_cast<std::size_t>(index) < m_domains.size()) {
        chosen = m_domains[static_cast<std::size_t>(index)].id;
    }
    m_domains = std::move(domains);
    // Blocks currentIndexChanged while the box is refilled, which after preselection would call
    // generate again from inside generate.
    const QSignalBlocker quiet(m_domainBox);
    m_domainBox->clear();
    for (const PublicDomain& domain : m_domains) {
        m_domainBox->addItem(QString::fromStdString(domain.host));
    }
    if (m_domains.empty()) {
        // Keeps the box from being empty; this entry stands for no domain id.
        m_domainBox->addItem(QStringLiteral("\u2014"));
    }
    const auto found = std::find_if(m_domains.begin(), m_domains.end(),
                                    [&](const PublicDomain& domain) { return domain.id == chosen; });
    // An empty chosen matches no id, so the first entry is chosen.
    m_domainBox->setCurrentIndex(found == m_domains.end() ? 0 : static_cast<int>(found - m_domains.begin()));
    m_domainBox->setEnabled(m_preselected && !m_domains.empty());
    m_domainNote->setVisible(m_domains.empty());
}

ShareLinkKind ShareSheet::selectedKind() const
{
    // An empty box reports -1, which the clamp turns into the first kind.
    const int index = std::clamp(m_kindBox->currentIndex(), 0, static_cast<int>(allShareLinkKinds.size()) - 1);
    return allShareLinkKinds[static_cast<std::size_t>(index)];
}

std::optional<std::int64_t> ShareSheet::wholeNumber(const QString& text)
{
    qsizetype start = 0;
    // One leading sign is skipped; a lone "+" or "-" then has no digits and is refused by the size
    // check below.
    if (!text.isEmpty() && (text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-'))) {
        start = 1;
    }
    if (start == text.size()) {
        return std::nullopt;
    }
    // Only ASCII digits pass, so spaces, decimal points and other digit forms are refused before
    // conversion.
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    bool ok = false;
    // Still fails on overflow, e.g. "9223372036854775808" is one past the 64-bit maximum and gives
    // none.
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
}

std::int64_t ShareSheet::effectiveLifetime(std::int64_t requestedSeconds)
{
    // The note shows this value, so the user sees the lifetime the link will really get, not only
    // the one typed.
    return effectivePresignedLifetime(requestedSeconds);
}

QString ShareSheet::durationText(std::int64_t seconds)
{
    struct Unit {
        std::int64_t seconds;
        const char* key;
    };
    static constexpr Unit units[] = {
        {86400, "duration_days"}, {3600, "duration_hours"}, {60, "duration_minutes"}, {1, "duration_seconds"}};
    QStringList parts;
    // Negative input counts as 0. Units with no whole count are skipped: 5400 gives 1 hour, then
    // 1800 left gives 30 minutes; 86460 gives 1 day and 1 minute.
    std::int64_t left = std::max<std::int64_t>(seconds, 0);
    for (const Unit& unit : units) {
        if (left >= unit.seconds) {
            parts.append(L10n::t(QString::fromLatin1(unit.key), left / unit.seconds));
            left %= unit.seconds;
        }
    }
    if (parts.isEmpty()) {
        // 0 matches no unit, so zero seconds is spelt out rather than returning an empty text.
        parts.append(L10n::t(QStringLiteral("duration_seconds"), std::int64_t{0}));
    }
    return parts.join(QLatin1Char(' '));
}

bool ShareSheet::isExpiryValid() const
{
    const std::optional<std::int64_t> seconds = wholeNumber(m_expiresField->text());
    // 0 is valid; a negative number or any text that is not a whole number is not.
    return seconds && *seconds >= 0;
}

void ShareSheet::updateExpiryNote()
{
    const std::optional<std::int64_t> seconds = wholeNumber(m_expiresField->text());
    const bool valid = seconds && *seconds >= 0;
    if (valid) {
        m_expiryNote->setText(
            L10n::t(QStringLiteral("share_expiry_effective"), durationText(effectiveLifetime(*seconds))));
    } else {
        m_expiryNote->setText(L10n::t(QStringLiteral("share_expiry_invalid")));
    }
    setTextColor(m_expiryNote, valid ? ThemeColor::secondaryLabel : ThemeColor::systemRed);
    // The field itself carries the mark, so it is seen from the Generate button too.
    if (m_expiresField->property(TarnStyle::invalidProperty).toBool() == valid) {
        m_expiresField->setProperty(TarnStyle::invalidProperty, !valid);
        m_expiresField->update();
    }
}

void ShareSheet::updateVisibility(ShareLinkKind kind)
{
    // The domain row shows for both CDN kinds, the lifetime only for presigned, the request limit
    // for presigned on the maker's own service, the TTL only for token links.
    const bool cdn = kind == ShareLinkKind::cdnAnonymous || kind == ShareLinkKind::cdnToken;
    m_kindNote->setVisible(kind == ShareLinkKind::anonymous);
    m_domainRow->setVisible(cdn);
    m_expiresRow->setVisible(kind == ShareLinkKind::presigned);
    m_maxRequestsRow->setVisible(kind == ShareLinkKind::presigned && m_offersRequestLimit);
    m_ttlRow->setVisible(kind == ShareLinkKind::cdnToken);
}

void ShareSheet::generate()
{
    AppState::SelectedItems selected = m_state.selectedItems();
    const std::size_t count = selected.objectCount();
    // countKey picks the key for the count, so the header reads in the right plural form.
    m_countLabel->setText(
        L10n::t(L10n::countKey(QStringLiteral("share_link_count"), static_cast<qint64>(count)), count));
    // A reader hears which file the links are for, not only how many there are.
    QString subject = m_countLabel->text();
    if (count == 1) {
        const std::vector<ObjectItem> one =
            selected.listed.objectCount() == 1 ? selected.listed.objects(0, 1) : selected.taskObjects;
        if (!one.empty()) {
            subject = QString::fromStdString(ObjectPreview::fileName(one.front().key));
        }
    }
    const QString name =
        L10n::t(QStringLiteral("a11y_sheet_subject"), L10n::t(QStringLiteral("share_link")), subject);
    if (accessibleName() != name) {
        setAccessibleName(name);
    }
    const ShareLinkKind kind = selectedKind();
    updateVisibility(kind);
    // The bucket's domains as they are now: they may have changed since the sheet opened.
    readDomains();
    // Whatever is under way now answers a question no longer asked, and the links
    // shown are another question's: none are offered until the new ones are made.
    ++m_generation;
    // Copy All may be enabled again here, but with m_hasLink false copyLink only beeps until new
    // links arrive.
    setGenerating(false);
    m_hasLink = false;
    m_linkView->clear();
    // With nothing selected the view shows the unavailable text and no task starts.
    if (count == 0) {
        m_linkView->setPlainText(unavailableText());
        return;
    }
    if (kind == ShareLinkKind::presigned && !isExpiryValid()) {
        // A link that lives seven days because of a typing slip is worse than none.
        m_linkView->clear();
        m_expiresField->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The "—" entry and an index of -1 both leave domainID empty.
    const int index = m_domainBox->currentIndex();
    std::optional<Uuid> domainID;
    if (index >= 0 && static_cast<std::size_t>(index) < m_domains.size()) {
        domainID = m_domains[static_cast<std::size_t>(index)].id;
    }
    // Fallbacks: lifetime 0 (a presigned link never reaches this with an invalid field), request
    // limit 0 unless it is offered, TTL kDefaultTTLSeconds.
    const std::int64_t expiresSeconds = wholeNumber(m_expiresField->text()).value_or(0);
    const std::int64_t maxRequests = m_offersRequestLimit ? wholeNumber(m_maxRequestsField->text()).value_or(0) : 0;
    const std::int64_t ttlSeconds = wholeNumber(m_ttlField->text()).value_or(kDefaultTTLSeconds);
    setGenerating(true);
    // The selection's lists are moved into the task, which owns them from then on.
    startDetached(makeLinks(m_generation, std::move(selected.listed), std::move(selected.taskObjects), kind, domainID,
                            expiresSeconds, maxRequests, ttlSeconds));
}

QCoro::Task<> ShareSheet::makeLinks(int generation, ListedEntries listed, std::vector<ObjectItem> others,
                                    ShareLinkKind kind, std::optional<Uuid> domainID, std::int64_t expiresSeconds,
                                    std::int64_t maxRequests, std::int64_t cdnTTLSeconds)
{
    const QPointer<ShareSheet> self(this);
    // Copied into the coroutine frame, so the callable stays usable across suspensions.
    const auto makeLink = m_operations.makeLink;
    QStringList lines;
    bool madeAny = false;
    constexpr std::size_t page = 100;
    // Ceiling division: 250 listed objects give 3 pages, of 100, 100 and 50.
    const std::size_t pages = (listed.objectCount() + page - 1) / page;
    // The extra pass at at == pages takes the other objects: 250 listed give passes 0 to 2 for
    // pages and pass 3 for the rest.
    for (std::size_t at = 0; at <= pages; ++at) {
        std::vector<ObjectItem> objects = at < pages ? listed.objects(at * page, page) : std::move(others);
        for (ObjectItem& object : objects) {
            std::optional<std::string> link;
            std::optional<QString> failure;
            try {
                QCoro::Task<std::optional<std::string>> making =
                    makeLink(kind, std::move(object), domainID, expiresSeconds, maxRequests, cdnTTLSeconds);
                link = co_await std::move(making);
            } catch (const KeychainError&) {
                // A keyring that could not be read is no fault of the parameters.
                failure = TransferCenter::describe(std::current_exception());
            } catch (const std::exception&) {
                // That object's line says so; the others are still made.
            }
            // Checked after every link: a closed sheet or a later generate ends this run without
            // touching the view.
            if (!self || m_generation != generation) {
                co_return;
            }
            madeAny = madeAny || link.has_value();
            // A keyring failure puts its description on the line; any other failure, or no link
            // returned, puts the unavailable text.
            lines.append(link ? QString::fromStdString(*link) : failure.value_or(unavailableText()));
        }
    }
    // The text is set once at the end, so the view stays empty while the links are made.
    m_linkView->setPlainText(lines.join(QLatin1Char('\n')));
    // True when at least one line is a link, even if others show the unavailable text.
    m_hasLink = madeAny;
    setGenerating(false);
}

void ShareSheet::setGenerating(bool generating)
{
    m_generating = generating;
    // Copy All is enabled only after preselection and while no links are being made.
    m_copyButton->setEnabled(isReady());
}

void ShareSheet::copyLink()
{
    const QString text = m_linkView->toPlainText();
    // Beeps instead of copying while not ready or while no line holds a link.
    if (!isReady() || !m_hasLink) {
        m_state.ui().beep();
        return;
    }
    QGuiApplication::clipboard()->setText(text);
    m_state.setStatusText(L10n::t(QStringLiteral("copied")));
    // Said aloud as well as shown in the status text, so screen reader users hear it.
    Announcer::say(this, L10n::t(QStringLiteral("copied")));
}

void ShareSheet::close()
{
    // Copied: the callback may destroy the sheet while it runs.
    const std::function<void()> onClose = m_onClose;
    if (onClose) {
        onClose();
    }
}

}  // namespace tarn
