/*
 * Shows, in the empty sidebar, why the configuration file could not be read: a title, a message,
 * the file's path and the failure reason as selectable texts, advice, and a button whose click
 * hands the state's open-folder command to startDetached. refresh fills the texts from
 * AppState::configReadFailure and sets the visibility; it runs once at construction and again on
 * the state's two signals. NoticeAccessible presents the widget as an alert named by its title,
 * and showEvent posts the Alert event a reader announces.
 */
#include "ui/sidebar/ConfigReadFailureNotice.h"

#include "app/state/AppState.h"
#include "app/state/Async.h"
#include "app/text/L10n.h"
#include "ui/theme/QuietShow.h"
#include "ui/theme/TarnTheme.h"
#include "ui/views/AccessibleFactory.h"
#include "ui/views/ClosureButton.h"
#include "ui/views/PlainText.h"
#include "ui/views/SelectableText.h"

#include <QAccessibleWidget>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tarn {
namespace {

// An alert with the title as its name: what a screen reader says as it appears.
class NoticeAccessible : public QAccessibleWidget {
public:
    explicit NoticeAccessible(ConfigReadFailureNotice* notice)
        : QAccessibleWidget(notice, QAccessible::AlertMessage)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        const auto* notice = static_cast<ConfigReadFailureNotice*>(widget());
        // The name is the title alone; the description joins the message, the file path and the
        // advice with single spaces, leaving out the reason and the button.
        if (t == QAccessible::Name) {
            return notice->titleLabel()->text();
        }
        if (t == QAccessible::Description) {
            return notice->messageLabel()->text() + QLatin1Char(' ') + notice->fileText()->text() +
                   QLatin1Char(' ') + notice->adviceLabel()->text();
        }
        return QAccessibleWidget::text(t);
    }
};

QLabel* wrappingLabel(int pixelSize, QFont::Weight weight, ThemeColor color, QWidget* parent)
{
    QLabel* label = PlainText::label(QString(), parent);
    label->setWordWrap(true);
    label->setFont(TarnTheme::font(pixelSize, weight));
    // The labels start empty and are selectable with the mouse only; refresh gives them their
    // text.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, TarnTheme::color(color));
    label->setPalette(palette);
    return label;
}

SelectableText* selectableText(int pixelSize, ThemeColor color, const QString& name, QWidget* parent)
{
    auto* text = new SelectableText(QString(), parent);
    text->setFont(TarnTheme::font(pixelSize));
    QPalette palette = text->palette();
    palette.setColor(QPalette::Text, TarnTheme::color(color));
    text->setPalette(palette);
    // The translated name tells a screen reader which text it is on, the file or the reason.
    text->setAccessibleName(name);
    return text;
}

QString shownPath(const std::filesystem::path& path)
{
    // native() gives the path's bytes as the system stores them, and decodeName turns them into
    // text the way Qt decodes file names.
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

}  // namespace

ConfigReadFailureNotice::ConfigReadFailureNotice(AppState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
{
    AccessibleFactory::install<ConfigReadFailureNotice, NoticeAccessible>();
    setObjectName(QStringLiteral("configReadFailure"));

    m_title = wrappingLabel(13, QFont::DemiBold, ThemeColor::label, this);
    m_message = wrappingLabel(12, QFont::Normal, ThemeColor::secondaryLabel, this);
    m_file = selectableText(12, ThemeColor::label, L10n::t(QStringLiteral("config_read_failure_file")), this);
    m_advice = wrappingLabel(12, QFont::Normal, ThemeColor::secondaryLabel, this);
    m_reason = selectableText(11, ThemeColor::tertiaryLabel, L10n::t(QStringLiteral("config_read_failure_reason_name")),
                              this);
    m_openFolder = new ClosureButton(L10n::t(QStringLiteral("open_containing_folder")),
                                     [state = QPointer<AppState>(&m_state)] {
                                         if (state) {
                                             startDetached(state->openConfigReadFailureFolder());
                                         }
                                     },
                                     this);
    m_openFolder->setObjectName(QStringLiteral("openConfigFolder"));
    m_openFolder->setFont(TarnTheme::font(12));
    m_openFolder->setAutoDefault(false);
    m_openFolder->setFocusPolicy(Qt::StrongFocus);

    // The selectable texts keep room around their words for the keyboard's ring; the
    // rest stand in as far, so that every line starts at one edge.
    constexpr int inset = SelectableText::textInset;
    for (QLabel* label : {m_title, m_message, m_advice}) {
        label->setContentsMargins(inset, 0, inset, 0);
    }
    auto* layout = new QVBoxLayout(this);
    // Every text then starts at 14 - inset + inset = 14 pixels from the left edge: the labels
    // through their margins, the selectable texts through their own room.
    layout->setContentsMargins(14 - inset, 8, 14 - inset, 12);
    layout->setSpacing(6 - inset);
    layout->addWidget(m_title);
    layout->addWidget(m_message);
    layout->addWidget(m_file);
    layout->addWidget(m_advice);
    layout->addWidget(m_reason);
    auto* buttonRow = new QHBoxLayout();
    // With the column's spacing of 6 - inset, the gap the layouts leave above the button comes to
    // 6 - inset + 2 + inset = 8 pixels, and the left margin lines it up with the texts.
    buttonRow->setContentsMargins(inset, 2 + inset, 0, 0);
    buttonRow->addWidget(m_openFolder);
    buttonRow->addStretch(1);
    layout->addLayout(buttonRow);
    // Given more height than its lines need, it keeps them together at the top.
    layout->addStretch(1);

    // refresh runs now for the state at startup, then again on either signal; configChanged is
    // what hides the notice once a profile appears.
    connect(&m_state, &AppState::configReadFailureChanged, this, &ConfigReadFailureNotice::refresh);
    connect(&m_state, &AppState::configChanged, this, &ConfigReadFailureNotice::refresh);
    refresh();
}

void ConfigReadFailureNotice::refresh()
{
    const std::optional<ConfigReadFailure>& failure = m_state.configReadFailure();
    // Once an account is there (added, or imported from the repaired copy), the list
    // speaks for itself.
    const bool shown = failure.has_value() && m_state.config().profiles.empty();
    // While hidden, the texts keep whatever they held last; they are rewritten when the notice
    // shows again.
    if (shown) {
        m_title->setText(L10n::t(QStringLiteral("config_read_failure_title")));
        // Only the message for a file not kept aside takes an argument, the keepFailure text.
        m_message->setText(failure->keptAside
                               ? L10n::t(QStringLiteral("config_read_failure_kept"))
                               : L10n::t(QStringLiteral("config_read_failure_not_kept"), failure->keepFailure));
        m_file->setText(shownPath(failure->file));
        m_advice->setText(L10n::t(failure->keptAside ? QStringLiteral("config_read_failure_repair_copy")
                                                     : QStringLiteral("config_read_failure_repair_file")));
        m_reason->setText(L10n::t(QStringLiteral("config_read_failure_reason"), failure->reason));
    }
    setVisibleQuietly(this, shown);
}

void ConfigReadFailureNotice::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // As a message box does: a screen reader reads it out as it appears.
    QAccessibleEvent alert(this, QAccessible::Alert);
    // Posted on every show event after the base class has handled it, not only the first.
    QAccessible::updateAccessibility(&alert);
}

}  // namespace tarn
