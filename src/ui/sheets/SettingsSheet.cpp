/*
 * A settings sheet with a side list of pages and a scrolling content area. Choosing a page through
 * select builds that page's widget anew from the state, lets the old one go on a later turn, and
 * gives the page's hint texts to its side item as the accessible description. Controls write
 * straight into AppState, and account actions run as detached coroutines guarded by QPointer. The
 * two size steppers are made once and moved onto the transfer page whenever it is built. The
 * language switch's keys are caught by eventFilter and handled in languageKey.
 */
#include "ui/sheets/SettingsSheet.h"

#include "app/state/AppState.h"
#include "app/state/ApplicationId.h"
#include "app/text/L10n.h"
#include "ui/icons/MingCute.h"
#include "ui/sheets/SettingsSideItem.h"
#include "ui/theme/FocusRing.h"
#include "ui/theme/MakerSite.h"
#include "ui/theme/TarnTheme.h"
#include "ui/views/ClosureButton.h"
#include "ui/views/ExclusiveChoiceAccessible.h"
#include "ui/views/FocusFrame.h"
#include "ui/views/OverlayScrollView.h"
#include "ui/views/WrappingLabel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace tarn {
namespace {

constexpr qreal kTint = 0.9;
// 1024 × 1024 bytes, used by wholeMiB to turn the stored byte limit into the stepper's whole
// units.
constexpr std::int64_t kBytesPerMiB = 1048576;
constexpr int kPageSpacing = 18;
constexpr int kAccountRowWidth = 390;
// Long hints wrap onto this many lines at most.
constexpr int kHintLines = 6;
// The language switch's outer corners.
constexpr qreal kSegmentRadius = 6;

// Entry i titles side item i, and clicking that item selects static_cast<Page>(i), so the order
// follows Page's values.
const char* const kPageTitles[SettingsSheet::pageCount] = {"settings_general", "settings_profiles",
                                                           "settings_transfer", "settings_advanced",
                                                           "settings_about"};

// Every page's column; select later appends a stretch to it.
QVBoxLayout* pageLayout(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kPageSpacing);
    return layout;
}

// Fixed to rowWidth, so hints wrap at the same width as the labeled rows.
WrappingLabel* hintLabel(const QString& text, QWidget* parent)
{
    auto* label = new WrappingLabel(text, kHintLines, parent);
    label->setFont(TarnTheme::font(11));
    label->setColor(TarnTheme::color(ThemeColor::secondaryLabel));
    label->setFixedWidth(SettingsSheet::rowWidth);
    return label;
}

// The range also bounds typed values, and the arrows move by step.
QSpinBox* makeStepper(int minimum, int maximum, int step, QWidget* parent)
{
    auto* stepper = new QSpinBox(parent);
    stepper->setRange(minimum, maximum);
    stepper->setSingleStep(step);
    stepper->setSuffix(QStringLiteral(" MB"));
    stepper->setFont(TarnTheme::font(12));
    // A typed number counts once it is complete (Return or leaving the field), not
    // at every digit on the way.
    stepper->setKeyboardTracking(false);
    stepper->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    stepper->setMinimumWidth(110);
    return stepper;
}

// A theme colour written as a style-sheet rgba(), from QColor's integer components.
QString cssColor(ThemeColor role)
{
    const QColor color = TarnTheme::color(role);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// Division truncates: 1572864 bytes (1.5 MiB) gives 1. Negative sizes become 0 and huge ones
// 1<<30, so the cast to int cannot overflow.
int wholeMiB(std::int64_t bytes)
{
    return static_cast<int>(std::clamp<std::int64_t>(bytes / kBytesPerMiB, 0, 1 << 30));
}

}  // namespace

// Builds the title, side list, separator, scrolling content and OK row; the steppers must exist
// before the first select, which hides and reparents them.
SettingsSheet::SettingsSheet(AppState& state, std::function<void()> onClose, QWidget* parent)
    : SheetView(kTint, parent)
    , m_state(state)
    , m_onClose(std::move(onClose))
{
    setFixedSize(sheetWidth, sheetHeight);

    QLabel* title = makeLabel(L10n::t(QStringLiteral("settings")), 15, true);
    // The side list's small caption is the sheet's title to a screen reader.
    setAccessibleName(title->text());

    auto* sideList = new QVBoxLayout();
    sideList->setContentsMargins(0, 6, 0, 0);
    sideList->setSpacing(2);
    for (int index = 0; index < pageCount; ++index) {
        auto* item = new SettingsSideItem(L10n::t(QString::fromLatin1(kPageTitles[index])), this);
        item->setFixedWidth(sideItemWidth);
        // The QPointer makes a click after the sheet is gone do nothing; index is captured by
        // value, one per item.
        item->setOnClick([sheet = QPointer<SettingsSheet>(this), index] {
            if (sheet) {
                sheet->select(static_cast<Page>(index));
            }
        });
        // stepPage ignores a step past the first or last page.
        item->setOnStep([sheet = QPointer<SettingsSheet>(this)](int delta) {
            if (sheet) {
                sheet->stepPage(delta);
            }
        });
        sideList->addWidget(item);
        // The position in m_sideItems equals the page number, which select and describePage rely
        // on.
        m_sideItems.push_back(item);
    }
    sideList->addStretch(1);

    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::VLine);
    separator->setFixedWidth(1);
    QPalette separatorPalette = separator->palette();
    separatorPalette.setColor(QPalette::WindowText, TarnTheme::color(ThemeColor::separator));
    separator->setPalette(separatorPalette);

    // The page stretches to the viewport's width; the rows have fixed widths, so there is nothing
    // to scroll sideways.
    m_content = new OverlayScrollView(this);
    m_content->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content->setWidgetResizable(true);
    m_content->setFrameShape(QFrame::NoFrame);
    // Not a stop of its own: Tab goes to the page's controls, and the page scrolls to
    // the one it reaches.
    m_content->setFocusPolicy(Qt::NoFocus);

    // "OK" is the same in every language of the interface.
    m_okButton = makeButton(QStringLiteral("OK"), [this] { closeClicked(); });
    setDefaultButton(m_okButton);

    auto* contentColumn = new QVBoxLayout();
    contentColumn->setContentsMargins(0, 8, 2, 2);
    contentColumn->setSpacing(12);
    contentColumn->addWidget(m_content, 1);
    contentColumn->addLayout(makeButtonRow({m_okButton}));

    auto* body = new QHBoxLayout();
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addLayout(sideList);
    body->addSpacing(16);
    body->addWidget(separator);
    body->addSpacing(28);
    body->addLayout(contentColumn, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 16, 22, 16);
    layout->setSpacing(8);
    title->setContentsMargins(4, 0, 0, 0);
    layout->addWidget(title, 0, Qt::AlignLeft);
    layout->addLayout(body, 1);

    // Before select, which touches both steppers.
    configureSteppers();
    select(Page::general);
}

QSize SettingsSheet::sizeHint() const
{
    return {sheetWidth, sheetHeight};
}

QWidget* SettingsSheet::page() const
{
    return m_content->widget();
}

// Marks the side item, builds the page, records its hint texts and hands it to the scroll view.
void SettingsSheet::select(Page page)
{
    m_page = page;
    for (std::size_t index = 0; index < m_sideItems.size(); ++index) {
        m_sideItems[index]->setChosen(static_cast<int>(index) == static_cast<int>(page));
    }
    // The steppers outlive the page that shows them.
    for (QSpinBox* stepper : {m_previewStepper, m_partStepper}) {
        stepper->hide();
        // Moving them onto the sheet takes them out of the old page, whose deletion would
        // otherwise delete them with its other children.
        stepper->setParent(this);
    }
    // Built anew every time, also for the page shown already: it shows what is now.
    // The old page goes later: the click that chose the page may come from inside it.
    if (QWidget* old = m_content->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    // The old switch goes with its page; only generalPage sets this again, so languageChoices is
    // empty on the other pages.
    m_languages = nullptr;
    // The page builders fill m_pageTexts, and describePage passes them to the chosen side item.
    m_pageTexts.clear();
    QWidget* shown = makePage(page);
    describePage(m_pageTexts);
    // Rows keep their height at the top; the room left stays below them.
    if (auto* rows = qobject_cast<QBoxLayout*>(shown->layout())) {
        rows->addStretch(1);
    }
    m_content->setWidget(shown);
    shown->setAutoFillBackground(false);
    // The page scrolls by the keys: a screen reader names it by its category.
    m_content->setAccessibleName(m_sideItems[static_cast<std::size_t>(page)]->title());
}

// Page::about leaves the switch, and so does any value not listed, so both end on the about page.
QWidget* SettingsSheet::makePage(Page page)
{
    switch (page) {
    case Page::general:
        return generalPage();
    case Page::accounts:
        return accountsPage();
    case Page::transfer:
        return transferPage();
    case Page::advanced:
        return advancedPage();
    case Page::about:
        break;
    }
    return aboutPage();
}

// The buddy lets the label's mnemonic move focus to the control; the fixed width lines the
// controls up along the right edge.
QWidget* SettingsSheet::labeledRow(const QString& title, QWidget* control, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QLabel* label = makeLabel(title, 12, false, row);
    label->setBuddy(control);
    layout->addWidget(label);
    layout->addStretch(1);
    layout->addWidget(control);
    row->setFixedWidth(rowWidth);
    return row;
}

QPushButton* SettingsSheet::pageButton(const QString& title, std::function<void()> action, QWidget* parent)
{
    auto* button = new ClosureButton(title, std::move(action), parent);
    // As the sheet's own buttons: Return stays with OK.
    button->setFocusPolicy(Qt::TabFocus);
    // A focused page button does not become the default, so Return still presses OK.
    button->setAutoDefault(false);
    button->setFont(TarnTheme::font(12));
    return button;
}

QWidget* SettingsSheet::generalPage()
{
    auto* page = new QWidget();
    QVBoxLayout* layout = pageLayout(page);

    // The names of the languages are written in their own language, whatever the
    // interface shows now.
    auto* languages = new QWidget(page);
    languages->setObjectName(QStringLiteral("languages"));
    auto* languageLayout = new QHBoxLayout(languages);
    languageLayout->setContentsMargins(0, 0, 0, 0);
    languageLayout->setSpacing(0);
    // A choice of one, to a screen reader as to the eye.
    ExclusiveChoiceAccessible::holdChoices(languages);
    auto* group = new QButtonGroup(languages);
    group->setExclusive(true);
    // Any code other than "en" chooses Chinese, so exactly one of the two buttons starts checked.
    const bool english = m_state.languageCode() == "en";
    const struct {
        QString title;
        const char* code;
        bool chosen;
    } choices[] = {{QString::fromUtf8("中文"), "zh", !english}, {QStringLiteral("English"), "en", english}};
    // One control of two halves; the chosen half is filled with the accent.
    const QString segments = QStringLiteral(
        "QPushButton { background: %1; color: %2; border: 1px solid %3; padding: 4px 16px; }"
        "QPushButton#zh { border-top-left-radius: 6px; border-bottom-left-radius: 6px; }"
        "QPushButton#en { border-top-right-radius: 6px; border-bottom-right-radius: 6px; border-left: none; }"
        "QPushButton:checked { background: %4; color: %5; }")
        .arg(cssColor(ThemeColor::controlFill), cssColor(ThemeColor::secondaryLabel), cssColor(ThemeColor::separator),
             cssColor(ThemeColor::selectedContentBackground), cssColor(ThemeColor::selectedText));
    languages->setStyleSheet(segments);
    for (const auto& choice : choices) {
        auto* button = new QPushButton(choice.title, languages);
        button->setObjectName(QString::fromLatin1(choice.code));
        button->setCheckable(true);
        button->setChecked(choice.chosen);
        button->setAutoDefault(false);
        // One stop of Tab, on the chosen language; the arrows reach the other.
        button->setFocusPolicy(choice.chosen ? Qt::TabFocus : Qt::NoFocus);
        // Sends this button's key presses through eventFilter, where languageKey handles them.
        button->installEventFilter(this);
        button->setFont(TarnTheme::font(12));
        button->setMinimumWidth(76);
        // The keyboard's ring as on every other control; on the chosen half, filled
        // with the accent's darker step, in the colour of its text, as on a filled
        // button: the accent itself would be pale green on green there.
        FocusFrame::attach(button, kSegmentRadius)->setColor([button] {
            return button->isChecked() ? TarnTheme::color(ThemeColor::selectedText) : FocusRing::color();
        });
        group->addButton(button);
        languageLayout->addWidget(button);
        // The window is rebuilt in the new language on a later turn of the event
        // loop (and this sheet with it); nothing here may outlast this call.
        connect(button, &QPushButton::clicked, this, [this, code = std::string(choice.code)] {
            if (m_state.languageCode() != code) {
                m_state.setLanguage(code);
            }
        });
    }
    layout->addWidget(labeledRow(L10n::t(QStringLiteral("language")), languages, page));
    // Kept for languageChoices and eventFilter.
    m_languages = languages;
    return page;
}

QWidget* SettingsSheet::accountsPage()
{
    auto* page = new QWidget();
    QVBoxLayout* layout = pageLayout(page);
    layout->addWidget(hintLabel(L10n::t(QStringLiteral("profiles_hint")), page));
    // Also handed to the side item as its description.
    m_pageTexts.append(L10n::t(QStringLiteral("profiles_hint")));
    auto* rows = new QVBoxLayout();
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    // One row per profile, in the configuration's order.
    for (const StorageProfile& profile : m_state.config().profiles) {
        rows->addWidget(accountRow(profile, page));
    }
    layout->addLayout(rows);

    auto* add = new ClosureButton(QStringLiteral("  ") + L10n::t(QStringLiteral("profile_add")),
                                  [state = QPointer<AppState>(&m_state)] {
                                      if (state) {
                                          state->startAddingProfileFromSettings();
                                      }
                                  },
                                  page);
    add->setObjectName(QStringLiteral("addAccount"));
    SheetView::styleAddButton(add);
    layout->addWidget(add, 0, Qt::AlignLeft);
    return page;
}

QWidget* SettingsSheet::accountRow(const StorageProfile& profile, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("account"));
    row->setFixedWidth(kAccountRowWidth);

    auto* name = new WrappingLabel(QString::fromStdString(profile.name), 1, row);
    name->setObjectName(QStringLiteral("name"));
    name->setFont(TarnTheme::font(13));
    name->setColor(TarnTheme::color(ThemeColor::label));
    // The single-line label keeps at least its natural height in the row's layout.
    name->setMinimumHeight(name->sizeHint().height());
    // The endpoint's host, or its whole string when it has none.
    const QString host = QString::fromStdString(profile.endpoint.host().value_or(profile.endpoint.absoluteString()));
    const QString separator = QStringLiteral(" \u00B7 ");
    // Host, region and the bucket count joined by " · ", with the count's text chosen by
    // L10n::countKey from the number of buckets.
    auto* detail = new WrappingLabel(host + separator + QString::fromStdString(profile.region) + separator +
                                         L10n::t(L10n::countKey(QStringLiteral("profile_bucket_count"),
                                                                      static_cast<qint64>(profile.bucketNames.size())),
                                                 profile.bucketNames.size()),
                                     1, row);
    detail->setObjectName(QStringLiteral("detail"));
    detail->setFont(TarnTheme::font(10));
    detail->setColor(TarnTheme::color(ThemeColor::secondaryLabel));
    detail->setMinimumHeight(detail->sizeHint().height());

    auto* texts = new QVBoxLayout();
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(name);
    texts->addWidget(detail);

    // Only the ID is captured, not a reference into the configuration.
    const Uuid id = profile.id;
    QPushButton* edit = pageButton(L10n::t(QStringLiteral("edit")), [state = QPointer<AppState>(&m_state), id] {
        if (state) {
            state->startEditingProfileFromSettings(id);
        }
    }, row);
    edit->setObjectName(QStringLiteral("edit"));
    QPushButton* remove = pageButton(L10n::t(QStringLiteral("delete")),
                                     [sheet = QPointer<SettingsSheet>(this), profile] {
                                         if (sheet) {
                                             // Started without being awaited; the sheet goes in as
                                             // a QPointer so the coroutine can tell after the
                                             // question whether it still exists.
                                             startDetached(deleteProfile(sheet, QPointer<AppState>(&sheet->m_state),
                                                                         profile));
                                         }
                                     },
                                     row);
    remove->setObjectName(QStringLiteral("delete"));
    for (QPushButton* button : {edit, remove}) {
        button->setFont(TarnTheme::font(11));
    }

    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addLayout(texts, 1);
    layout->addWidget(edit, 0, Qt::AlignVCenter);
    layout->addWidget(remove, 0, Qt::AlignVCenter);
    return row;
}

// Asks with a destructive warning that names the profile; only a confirmed answer removes it.
QCoro::Task<> SettingsSheet::deleteProfile(QPointer<SettingsSheet> sheet, QPointer<AppState> state,
                                           StorageProfile profile)
{
    UiServices::Alert alert(UiServices::Alert::Style::warning, L10n::t(QStringLiteral("profile_delete_confirm_title")),
                            L10n::t(QStringLiteral("profile_delete_confirm_message")),
                            L10n::t(QStringLiteral("delete")), L10n::t(QStringLiteral("cancel")));
    alert.destructive = true;
    alert.named.names = {QString::fromStdString(profile.name)};
    const bool confirmed = co_await state->ui().showAlert(alert);
    // While the question is open the sheet or the state may be destroyed, so both are checked
    // again after the await.
    if (!confirmed || !state) {
        co_return;
    }
    // The account leaves the configuration before the call returns; its keyring
    // items follow in the background.
    startDetached(state->removeProfile(profile.id));
    // Rebuilding the accounts page drops the removed row; nothing happens if the user has moved to
    // another page.
    if (sheet && sheet->m_page == Page::accounts) {
        sheet->select(Page::accounts);
    }
}

// Both steppers belong to the sheet and show the stored values; connecting after setValue keeps
// the initial value from being written back to the state.
void SettingsSheet::configureSteppers()
{
    const AppConfig& config = m_state.config();
    m_previewStepper = makeStepper(1, 2048, 10, this);
    m_previewStepper->setObjectName(QStringLiteral("previewLimit"));
    m_previewStepper->setValue(wholeMiB(config.previewSizeLimitBytes));
    connect(m_previewStepper, &QSpinBox::valueChanged, this, [this] { previewLimitChanged(); });

    m_partStepper = makeStepper(10, 1024, 5, this);
    m_partStepper->setObjectName(QStringLiteral("partSize"));
    // The part size is stored in MB already; setValue also clamps to the stepper's range of 10 to
    // 1024.
    m_partStepper->setValue(static_cast<int>(std::clamp<std::int64_t>(config.multipartPartSizeMB, 0, 1 << 30)));
    connect(m_partStepper, &QSpinBox::valueChanged, this, [this] { partSizeChanged(); });
}

void SettingsSheet::previewLimitChanged()
{
    // With keyboard tracking off, only finished entries arrive here.
    m_state.setPreviewSizeLimitMB(m_previewStepper->value());
}

void SettingsSheet::partSizeChanged()
{
    m_state.setMultipartPartSizeMB(m_partStepper->value());
    // An off-grid step (from a stored 12, one step up is 17) is pulled back onto the
    // grid the state keeps.
    const QSignalBlocker quiet(m_partStepper);
    m_partStepper->setValue(static_cast<int>(m_state.config().multipartPartSizeMB));
}

QWidget* SettingsSheet::transferPage()
{
    auto* page = new QWidget();
    QVBoxLayout* layout = pageLayout(page);
    // labeledRow's layout moves each stepper into its row, and the show undoes the hide from
    // select.
    layout->addWidget(labeledRow(L10n::t(QStringLiteral("preview_size_limit")), m_previewStepper, page));
    layout->addWidget(labeledRow(L10n::t(QStringLiteral("multipart_part_size")), m_partStepper, page));
    m_previewStepper->show();
    m_partStepper->show();
    return page;
}

QWidget* SettingsSheet::advancedPage()
{
    auto* page = new QWidget();
    QVBoxLayout* layout = pageLayout(page);

    auto* debug = new QCheckBox(L10n::t(QStringLiteral("debug_logging")), page);
    debug->setObjectName(QStringLiteral("debugLogging"));
    debug->setFont(TarnTheme::font(12));
    debug->setFocusPolicy(Qt::TabFocus);
    debug->setChecked(m_state.config().debugLogging);
    // Each toggle is written at once; there is no Apply step.
    connect(debug, &QCheckBox::toggled, this, [this](bool on) { m_state.setDebugLogging(on); });
    layout->addWidget(debug);

    auto* transfer = new QHBoxLayout();
    transfer->setContentsMargins(0, 0, 0, 0);
    transfer->setSpacing(10);
    // One guard shared by the export, import and history buttons.
    const QPointer<AppState> state(&m_state);
    QPushButton* exporting = pageButton(L10n::t(QStringLiteral("export_config")), [state] {
        if (state) {
            startDetached(state->exportConfig());
        }
    }, page);
    exporting->setObjectName(QStringLiteral("export"));
    QPushButton* importing = pageButton(L10n::t(QStringLiteral("import_config")), [state] {
        if (state) {
            startDetached(state->importConfig());
        }
    }, page);
    importing->setObjectName(QStringLiteral("import"));
    transfer->addWidget(exporting);
    transfer->addWidget(importing);
    transfer->addStretch(1);
    layout->addLayout(transfer);
    layout->addWidget(hintLabel(L10n::t(QStringLiteral("config_transfer_hint")), page));
    m_pageTexts.append(L10n::t(QStringLiteral("config_transfer_hint")));

    QPushButton* history = pageButton(L10n::t(QStringLiteral("history")), [state] {
        if (state) {
            // Closes this sheet, writes the buffered entries, opens the history.
            state->openHistoryFromSettings();
        }
    }, page);
    history->setObjectName(QStringLiteral("history"));
    layout->addWidget(history, 0, Qt::AlignLeft);
    return page;
}

QWidget* SettingsSheet::aboutPage()
{
    auto* page = new QWidget();
    QVBoxLayout* layout = pageLayout(page);
    layout->setSpacing(8);

    // The name the desktop and the window's title show, and the version of this build.
    QLabel* name = makeLabel(productName(), 22, false, page);
    name->setFont(TarnTheme::font(22, QFont::DemiBold));
    layout->addWidget(name);
    layout->addWidget(makeLabel(L10n::t(QStringLiteral("about_version"), productVersion()), 12, true, page));
    layout->addWidget(makeLabel(L10n::t(QStringLiteral("about_tagline")), 12, true, page));
    // Replaces the list rather than appending to it; select has just cleared it anyway.
    m_pageTexts = {productName(), L10n::t(QStringLiteral("about_version"), productVersion()),
                   L10n::t(QStringLiteral("about_tagline"))};

    // Only a build that names the maker's site links to it.
    const QUrl site = MakerSite::url();
    // An empty URL leaves the page without a link.
    if (!site.isEmpty()) {
        auto* website = new ClosureButton(L10n::t(QStringLiteral("corvane_website")),
                                          [state = QPointer<AppState>(&m_state), site] {
                                              if (state) {
                                                  state->ui().openUrl(site);
                                              }
                                          },
                                          page);
        website->setObjectName(QStringLiteral("website"));
        website->setFlat(true);
        website->setCursor(Qt::PointingHandCursor);
        website->setFont(TarnTheme::font(12));
        website->setAutoDefault(false);
        website->setFocusPolicy(Qt::TabFocus);
        website->setToolTip(site.toString());
        QPalette palette = website->palette();
        palette.setColor(QPalette::ButtonText, TarnTheme::color(ThemeColor::link));
        website->setPalette(palette);
        layout->addWidget(website, 0, Qt::AlignLeft);
    }
    return page;
}

QList<QPushButton*> SettingsSheet::languageChoices() const
{
    // Direct children only, which are the two halves; an empty list when the general page is not
    // shown.
    return m_languages != nullptr ? m_languages->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)
                                  : QList<QPushButton*>();
}

bool SettingsSheet::languageChoiceHasFocus() const
{
    const QList<QPushButton*> choices = languageChoices();
    return std::any_of(choices.begin(), choices.end(), [](const QPushButton* choice) { return choice->hasFocus(); });
}

// Switching to General first builds the switch and sets m_languages; then the checked half takes
// focus.
void SettingsSheet::focusChosenLanguage()
{
    if (m_page != Page::general) {
        select(Page::general);
    }
    for (QPushButton* choice : languageChoices()) {
        if (choice->isChecked()) {
            choice->setFocus(Qt::TabFocusReason);
        }
    }
}

// Only key presses on a half of the current switch go to languageKey; a stale button from an old
// page no longer matches m_languages.
bool SettingsSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* choice = qobject_cast<QPushButton*>(watched);
        if (choice != nullptr && m_languages != nullptr && choice->parentWidget() == m_languages) {
            return languageKey(choice, static_cast<QKeyEvent*>(event));
        }
    }
    return SheetView::eventFilter(watched, event);
}

bool SettingsSheet::languageKey(QPushButton* choice, QKeyEvent* event)
{
    const QList<QPushButton*> choices = languageChoices();
    const qsizetype at = choices.indexOf(choice);
    // A button not in the list gets default handling.
    if (at < 0 || choices.isEmpty()) {
        return false;
    }
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down: {
        // A switch of language rebuilds the whole window: it waits for Space, and the
        // arrows only move between the choices (a reader says which one is chosen).
        const bool back = event->key() == Qt::Key_Left || event->key() == Qt::Key_Up;
        // Wraps around: with two choices, back from 0 gives (0 + 1) % 2 = 1, and forward from 1
        // gives (1 + 1) % 2 = 0.
        const qsizetype next = (at + (back ? choices.size() - 1 : 1)) % choices.size();
        choices.at(next)->setFocus(Qt::TabFocusReason);
        return true;
    }
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        // Combinations such as Ctrl+Tab keep their default handling.
        if ((event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) != Qt::NoModifier) {
            return false;
        }
        // Past the whole switch, from either choice.
        const bool forward = event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
        // Starting from the far end of the switch skips the other half.
        QWidget* from = forward ? choices.constLast() : choices.constFirst();
        // Walks the focus chain until it returns to its start; the first widget inside the sheet
        // that is visible, enabled, accepts Tab and is not a half takes focus. If there is none,
        // Qt's own handling takes over.
        for (QWidget* next = forward ? from->nextInFocusChain() : from->previousInFocusChain(); next != nullptr && next != from;
             next = forward ? next->nextInFocusChain() : next->previousInFocusChain()) {
            if (!choices.contains(next) && isAncestorOf(next) && next->isVisibleTo(this) && next->isEnabled() &&
                (next->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
                next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        }
        return false;
    }
    default:
        return false;
    }
}

// No wrapping at either end; focus moves to the new side item, so the next step starts from there.
void SettingsSheet::stepPage(int delta)
{
    const int next = static_cast<int>(m_page) + delta;
    if (next < 0 || next >= pageCount) {
        return;
    }
    select(static_cast<Page>(next));
    m_sideItems[static_cast<std::size_t>(next)]->setFocus(Qt::TabFocusReason);
}

void SettingsSheet::describePage(const QStringList& texts)
{
    const QString description = texts.join(QLatin1Char('\n'));
    for (std::size_t index = 0; index < m_sideItems.size(); ++index) {
        SettingsSideItem* item = m_sideItems[index];
        // Only the chosen item describes its page, and the others are cleared; only items whose
        // text differs are changed.
        const QString wanted = static_cast<int>(index) == static_cast<int>(m_page) ? description : QString();
        if (item->accessibleDescription() != wanted) {
            item->setAccessibleDescription(wanted);
        }
    }
}

void SettingsSheet::closeClicked()
{
    // The copy keeps the callback alive while it runs, even if running it destroys the sheet and
    // m_onClose with it.
    const std::function<void()> onClose = m_onClose;
    if (onClose) {
        onClose();
    }
}

}  // namespace tarn
