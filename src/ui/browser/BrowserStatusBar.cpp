/*
 * Lays out the status dot, the breadcrumb, the note and the progress bar in one row below a
 * one-pixel separator that paintEvent draws along the top edge. The note and the progress bar stay
 * in the layout at all times and only their widths change. showNote and showProgress both end in
 * placeNote, which sets the note's right margin and its maximum width from whether each of the two
 * is present. The note's accessible wrapper names it by its label text and reports it invisible
 * while it is empty.
 */
#include "ui/browser/BrowserStatusBar.h"

#include "ui/browser/BreadcrumbBar.h"
#include "ui/browser/StatusDotView.h"
#include "ui/theme/TarnTheme.h"
#include "ui/views/AccessibleFactory.h"
#include "ui/views/BrandProgressBar.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QPainter>

namespace tarn {
namespace {

class StatusNoteAccessible : public QAccessibleWidget {
public:
    explicit StatusNoteAccessible(StatusNote* note)
        : QAccessibleWidget(note, QAccessible::StaticText)
    {
    }

    // When no accessible name is set on the widget, the label's own text is used as the name, so a
    // screen reader reads what is on screen.
    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty()) {
            text = static_cast<QLabel*>(widget())->text();
        }
        return text;
    }

    // Invisible while the label is empty, which matches the zero width placeNote gives an empty
    // note.
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (static_cast<QLabel*>(widget())->text().isEmpty()) {
            state.invisible = true;
        }
        return state;
    }
};

}  // namespace

StatusNote::StatusNote(QWidget* parent)
    : QLabel(parent)
{
    // Registers StatusNoteAccessible as the accessible object for StatusNote widgets.
    AccessibleFactory::install<StatusNote, StatusNoteAccessible>();
}

BrowserStatusBar::BrowserStatusBar(QWidget* parent)
    : QWidget(parent)
    , m_dot(new StatusDotView(this))
    , m_breadcrumb(new BreadcrumbBar(this))
    , m_progress(new BrandProgressBar(this))
    , m_note(new StatusNote(this))
{
    setFixedHeight(barHeight);
    m_dot->setObjectName(QStringLiteral("statusDot"));
    // The bar starts with no progress: zero width and absent, the same state
    // showProgress(std::nullopt) sets.
    m_progress->setFixedWidth(0);
    m_progress->setAbsent(true);
    m_note->setFont(TarnTheme::font(11));
    QPalette notePalette = m_note->palette();
    notePalette.setColor(QPalette::WindowText, TarnTheme::color(ThemeColor::secondaryLabel));
    m_note->setPalette(notePalette);
    // The breadcrumb gives way to the note, which is short.
    m_note->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // The note starts empty, so it takes no width; placeNote lifts this cap once there is text.
    m_note->setMaximumWidth(0);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(0);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    row->addSpacing(10);
    row->addWidget(m_breadcrumb, 1, Qt::AlignVCenter);
    row->addSpacing(16);
    row->addWidget(m_note, 0, Qt::AlignVCenter);
    row->addWidget(m_progress, 0, Qt::AlignVCenter);
}

void BrowserStatusBar::showNote(const QString& text)
{
    // The same text again needs no new layout and no announcement.
    if (m_note->text() == text) {
        return;
    }
    const bool wasEmpty = m_note->text().isEmpty();
    m_note->setText(text);
    placeNote();
    // Only a switch between empty and non-empty flips the invisible state StatusNoteAccessible
    // reports, so a state change event is sent only then.
    if (wasEmpty != text.isEmpty()) {
        QAccessible::State changed;
        changed.invisible = true;
        QAccessibleStateChangeEvent event(m_note, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void BrowserStatusBar::showProgress(std::optional<double> fraction)
{
    if (fraction) {
        m_progress->setFixedWidth(progressWidth);
        m_progress->setFraction(*fraction);
    } else {
        m_progress->setFixedWidth(0);
    }
    m_progress->setAbsent(!fraction);
    placeNote();
}

void BrowserStatusBar::placeNote()
{
    // The note keeps its distance from the bar while both are there; an empty note
    // takes no room at all (an empty label would keep some).
    const bool empty = m_note->text().isEmpty();
    // For example, a note with the progress bar shown gets a right margin of 12; a note without
    // the bar, or an empty note, gets 0.
    const int gap = !m_progress->isAbsent() && !empty ? noteGap : 0;
    // The margin is set only when it differs from the current one.
    if (m_note->contentsMargins().right() != gap) {
        m_note->setContentsMargins(0, 0, gap, 0);
    }
    m_note->setMaximumWidth(empty ? 0 : QWIDGETSIZE_MAX);
}

void BrowserStatusBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), 1), TarnTheme::color(ThemeColor::separator));
}

}  // namespace tarn
