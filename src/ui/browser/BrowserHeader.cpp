/*
 * Builds the browser's header row: a title and a usage line stacked on the left, and a search
 * field on the right whose width is animated between a collapsed and an expanded value.
 * setSearchExpanded drives the width. It keeps the running animation in m_searchWidth, so each
 * call stops the previous one and starts from the field's current width.
 */
#include "ui/browser/BrowserHeader.h"

#include "ui/browser/GlassSearchField.h"
#include "ui/theme/Animations.h"
#include "ui/theme/TarnTheme.h"
#include "ui/views/WrappingLabel.h"

#include "app/text/L10n.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tarn {

BrowserHeader::BrowserHeader(QWidget* parent)
    : QWidget(parent)
    , m_title(new WrappingLabel(QString(), 1, this))
    , m_usage(new WrappingLabel(QString(), 1, this))
    , m_search(new GlassSearchField(this))
{
    setFixedHeight(headerHeight);
    m_title->setFont(TarnTheme::font(18));
    m_title->setColor(TarnTheme::color(ThemeColor::label));
    m_usage->setFont(TarnTheme::font(12));
    m_usage->setColor(TarnTheme::color(ThemeColor::secondaryLabel));
    // With an Ignored horizontal policy the row may squeeze the labels below their text width, so
    // a long name never pushes the search field aside.
    for (WrappingLabel* label : {m_title, m_usage}) {
        QSizePolicy policy = label->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        label->setSizePolicy(policy);
    }

    auto* names = new QVBoxLayout();
    names->setContentsMargins(0, 0, 0, 0);
    names->setSpacing(4);
    // The stretches above and below centre the two labels vertically within the fixed header
    // height.
    names->addStretch(1);
    names->addWidget(m_title);
    names->addWidget(m_usage);
    names->addStretch(1);

    m_search->setPlaceholderText(L10n::t(QStringLiteral("search")));
    // The placeholder goes as the text comes; the name stays.
    m_search->setAccessibleName(L10n::t(QStringLiteral("search")));
    // The search lists the names that begin with the text: the field says so.
    m_search->setToolTip(L10n::t(QStringLiteral("search_tooltip")));
    m_search->setFixedWidth(collapsedSearchWidth);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(16);
    // Stretch 1 gives all spare width to the labels; the search field keeps its fixed width.
    row->addLayout(names, 1);
    row->addWidget(m_search, 0, Qt::AlignVCenter);
}

void BrowserHeader::setSearchExpanded(bool expanded)
{
    const int target = expanded ? expandedSearchWidth : collapsedSearchWidth;
    // Opened for typing, the field has the room to say what it looks for.
    m_search->setPlaceholderText(L10n::t(expanded ? QStringLiteral("search_hint") : QStringLiteral("search")));
    // Stopped first so that two animations never drive the width at once.
    if (m_searchWidth != nullptr) {
        m_searchWidth->stop();
    }
    // Both width and minimumWidth must already equal the target. A field that only looks right
    // while being fixed to another width is still animated.
    if (m_search->width() == target && m_search->minimumWidth() == target) {
        return;
    }
    auto* animation = new QVariantAnimation(this);
    // Starting from the current width lets a toggle made mid-animation reverse smoothly from where
    // the field stands.
    animation->setStartValue(m_search->width());
    animation->setEndValue(target);
    animation->setDuration(searchAnimationMilliseconds);
    animation->setEasingCurve(QEasingCurve::Linear);
    connect(animation, &QVariantAnimation::valueChanged, m_search,
            [search = m_search](const QVariant& width) { search->setFixedWidth(width.toInt()); });
    m_searchWidth = animation;
    // An older animation's destruction clears the pointer only if no newer animation has replaced
    // it.
    connect(animation, &QObject::destroyed, this, [this, animation] {
        if (m_searchWidth == animation) {
            m_searchWidth = nullptr;
        }
    });
    Animations::start(animation);
}

}  // namespace tarn
