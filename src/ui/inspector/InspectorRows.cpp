#include "ui/inspector/InspectorRows.h"

#include "app/text/L10n.h"
#include "ui/icons/MingCute.h"
#include "ui/inspector/MiddleElidedLabel.h"
#include "ui/preview/PreviewLook.h"
#include "ui/theme/QuietShow.h"
#include "ui/theme/TarnTheme.h"
#include "ui/views/ClosureButton.h"
#include "ui/views/FocusFrame.h"
#include "ui/views/PlainText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

namespace tarn::InspectorRows {

namespace {

constexpr int kRowVerticalInset = 9;
constexpr int kRowHorizontalInset = 12;
constexpr int kLabelWidth = 84;
constexpr int kSectionSpacing = 9;
// Room around a flat button's icon and text for the keyboard's ring, taken from the
// row's own margins so the rows keep their height and their text its place.
constexpr int kRingRoom = 4;
constexpr qreal kRingRadius = 5;

using PreviewLook::cssColor;

// The text a row's copy button hands on, kept on the row so that a row shown again
// for another object copies that object's.
constexpr const char* kCopyTextProperty = "tarnCopyText";
constexpr const char* kNameLabel = "tarnDetailName";

QLabel* label(const QString& text, int pixelSize, ThemeColor color)
{
    auto* result = new QLabel(text);
    PlainText::apply(result);
    result->setFont(TarnTheme::font(pixelSize));
    PreviewLook::setTextColor(result, color);
    return result;
}

}  // namespace

QWidget* sectionTitle(const QString& text)
{
    return label(text, 13, ThemeColor::label);
}

QWidget* metaRow(const DetailRow& row, const std::function<void(const QString&)>& copy)
{
    auto* widget = new QWidget();
    auto* layout = new QHBoxLayout(widget);
    layout->setSpacing(14);

    QLabel* name = label(QString(), 12, ThemeColor::secondaryLabel);
    name->setObjectName(QString::fromLatin1(kNameLabel));
    name->setFixedWidth(kLabelWidth);
    auto* value = new MiddleElidedLabel(QString());
    value->setFont(TarnTheme::font(12));
    PreviewLook::setTextColor(value, ThemeColor::label);
    layout->addWidget(name, 0, Qt::AlignTop);
    layout->addWidget(value, 1, Qt::AlignTop);

    // Made for every row, shown for those with a text to copy: a row shows any line of
    // the details, from one selection to the next.
    auto* button = new ClosureButton(QString(), [copy, owner = QPointer<QWidget>(widget)] {
        if (owner && copy) {
            copy(owner->property(kCopyTextProperty).toString());
        }
    });
    button->setIcon(MingCute::icon(QStringLiteral("doc.on.doc"), TarnTheme::color(ThemeColor::secondaryLabel)));
    button->setIconSize(MingCute::iconSize(12));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::TabFocus);
    button->setStyleSheet(QStringLiteral("QPushButton{border:none;padding:0;background:transparent;}"));
    button->setFixedSize(MingCute::iconSize(12) + QSize(2 * kRingRoom, 2 * kRingRoom));
    FocusFrame::attach(button, kRingRadius);
    layout->addWidget(button, 0, Qt::AlignTop);
    updateMetaRow(widget, row);
    return widget;
}

void updateMetaRow(QWidget* widget, const DetailRow& row)
{
    auto* name = widget->findChild<QLabel*>(QString::fromLatin1(kNameLabel), Qt::FindDirectChildrenOnly);
    auto* value = widget->findChild<MiddleElidedLabel*>(QString(), Qt::FindDirectChildrenOnly);
    auto* button = widget->findChild<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
    if (name->text() != row.label) {
        name->setText(row.label);
        // A metadata key longer than the column is cut at its end; the tip names it
        // whole (and a reader hears it as written, not the tip's markup).
        PlainText::setToolTip(name, row.label);
        // What it does and what it copies, which its icon and its row say to the eye.
        const QString copies = L10n::t(QStringLiteral("copy_named"), row.label);
        button->setToolTip(PlainText::toolTip(copies));
        button->setAccessibleName(copies);
    }
    value->setFullText(row.value);
    const QString copyText = row.copyText.value_or(QString());
    if (button->accessibleDescription() != copyText) {
        button->setAccessibleDescription(copyText);
    }
    widget->setProperty(kCopyTextProperty, copyText);
    const bool copies = row.copyText.has_value();
    setVisibleQuietly(button, copies);
    // The larger button reaches into the row's margins rather than making it taller.
    widget->layout()->setContentsMargins(kRowHorizontalInset, kRowVerticalInset,
                                         kRowHorizontalInset - (copies ? kRingRoom : 0), kRowVerticalInset);
}

QWidget* linkRow(const QString& title, const QString& iconName, std::function<void()> action)
{
    auto* button = new ClosureButton(QStringLiteral("  ") + title, std::move(action));
    button->setIcon(MingCute::icon(iconName, TarnTheme::color(ThemeColor::label)));
    button->setIconSize(MingCute::iconSize(13));
    button->setFont(TarnTheme::font(12));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::TabFocus);
    button->setAccessibleName(title);
    button->setStyleSheet(QStringLiteral("QPushButton{text-align:left;border:none;padding:%3px %3px;"
                                         "background:transparent;color:%1;}QPushButton:hover{color:%2;}")
                              .arg(cssColor(TarnTheme::color(ThemeColor::label)),
                                   cssColor(TarnTheme::color(ThemeColor::link)))
                              .arg(kRingRoom));
    FocusFrame::attach(button, kRingRadius);
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    // The button's padding, room for its ring, comes out of the row's margins.
    layout->setContentsMargins(kRowHorizontalInset - kRingRoom, kRowVerticalInset - kRingRoom,
                               kRowHorizontalInset - kRingRoom, kRowVerticalInset - kRingRoom);
    layout->addWidget(button, 1);
    return row;
}

QWidget* separator()
{
    auto* line = new QFrame();
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, TarnTheme::color(ThemeColor::separator));
    line->setPalette(palette);
    return line;
}

QWidget* vCard(const QList<QWidget*>& views)
{
    auto* card = new QWidget();
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bool first = true;
    for (QWidget* view : views) {
        if (!first) {
            layout->addWidget(separator());
        }
        first = false;
        layout->addWidget(view);
    }
    return card;
}

QWidget* section(const QString& title, QWidget* content)
{
    auto* widget = new QWidget();
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSectionSpacing);
    layout->addWidget(sectionTitle(title));
    layout->addWidget(content);
    return widget;
}

}  // namespace tarn::InspectorRows
