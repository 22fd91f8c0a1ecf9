/*
 * Shows a card for a file that no other preview can show: an icon chosen from its key, its file
 * name, and one line with its type's description and its formatted size. The constructor builds
 * the widgets once and ends by calling setFile, which can be called again later to show another
 * file without rebuilding the card. The open button is made only when a callback is given. setFile
 * shows or hides the button and its spacer according to whether a local copy path is present.
 */
#include "ui/preview/FileCardPreview.h"

#include "app/text/L10n.h"
#include "core/preview/ObjectPreview.h"
#include "core/text/ByteFormatter.h"
#include "ui/preview/PreviewLook.h"
#include "ui/preview/PreviewSurface.h"
#include "ui/theme/QuietShow.h"
#include "ui/theme/TarnTheme.h"
#include "ui/views/ClosureButton.h"
#include "ui/views/IconView.h"
#include "ui/views/PlainText.h"

#include <QLabel>
#include <QPushButton>
#include <QLocale>
#include <QMimeDatabase>
#include <QVBoxLayout>

#include <utility>

namespace tarn {

FileCardPreview::FileCardPreview(File file, std::function<void(const std::filesystem::path&)> openWithDefaultApplication,
                                 QWidget* parent)
    : QWidget(parent)
    , m_icon(new IconView(QString(), 64, TarnTheme::color(ThemeColor::secondaryLabel)))
    , m_name(PlainText::label())
    , m_detail(PlainText::label())
{
    // The content lies on a PreviewSurface, which the outer layout fills edge to edge with no
    // margins.
    auto* surface = new PreviewSurface();
    m_name->setFont(TarnTheme::font(13, QFont::Medium));
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setWordWrap(true);
    m_name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_detail->setFont(TarnTheme::font(12));
    m_detail->setAlignment(Qt::AlignCenter);
    m_detail->setWordWrap(true);
    PreviewLook::setTextColor(m_detail, ThemeColor::secondaryLabel);

    auto* layout = new QVBoxLayout(surface);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(6);
    // This stretch and the one after the texts keep the icon, the texts and the button centred
    // vertically at any card height.
    layout->addStretch(1);
    layout->addWidget(m_icon, 0, Qt::AlignHCenter);
    layout->addSpacing(4);
    layout->addWidget(m_name);
    layout->addWidget(m_detail);
    if (openWithDefaultApplication) {
        m_open = new ClosureButton(L10n::t(QStringLiteral("open_with_default_app")),
                                   [this, open = std::move(openWithDefaultApplication)] {
                                       // The path is read at the click, not captured, so after
                                       // setFile the button opens the current file's copy; an
                                       // empty path does nothing.
                                       if (!m_localCopy.empty()) {
                                           open(m_localCopy);
                                       }
                                   });
        m_open->setFont(TarnTheme::font(12));
        m_open->setCursor(Qt::PointingHandCursor);
        // A quiet rounded button, like the inspector's tiles below the card.
        m_open->setStyleSheet(
            QStringLiteral("QPushButton{color:%1;background:%2;border:none;border-radius:6px;padding:5px 14px;}"
                           "QPushButton:hover{background:%3;}QPushButton:pressed{background:%4;}")
                .arg(PreviewLook::cssColor(TarnTheme::color(ThemeColor::label)),
                     PreviewLook::cssColor(TarnTheme::color(ThemeColor::controlFill)),
                     PreviewLook::cssColor(TarnTheme::color(ThemeColor::controlHoverFill, 0.14)),
                     PreviewLook::cssColor(TarnTheme::color(ThemeColor::controlPressedFill, 0.2))));
        // A separate fixed spacer, so hiding it with the button also removes the extra 8-pixel gap
        // above it.
        m_openSpacing = new QWidget();
        m_openSpacing->setFixedHeight(8);
        layout->addWidget(m_openSpacing);
        layout->addWidget(m_open, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(surface);
    // The constructor only builds; every shown value and the button's visibility come from
    // setFile.
    setFile(std::move(file));
}

void FileCardPreview::setFile(File file)
{
    m_icon->setIcon(QString::fromUtf8(ObjectPreview::previewSystemImage(file.key)),
                    TarnTheme::color(ThemeColor::secondaryLabel));
    m_name->setText(QString::fromStdString(ObjectPreview::fileName(file.key)));
    // The type's description and the formatted size, joined by a middle dot.
    m_detail->setText(typeDescription(file.mimeType) + QStringLiteral(" · ") +
                      QString::fromStdString(ByteFormatter::string(file.size)));
    m_localCopy = std::move(file.localCopy);
    if (m_open != nullptr) {
        setVisibleQuietly(m_open, !m_localCopy.empty());
        setVisibleQuietly(m_openSpacing, !m_localCopy.empty());
    }
}

QString FileCardPreview::nameText() const
{
    return m_name->text();
}

QPushButton* FileCardPreview::openButton() const
{
    // Null both when no callback made the button and while it is hidden for lack of a copy, so a
    // caller need test only the pointer.
    return m_open != nullptr && !m_open->isHidden() ? m_open : nullptr;
}

QString FileCardPreview::detailText() const
{
    return m_detail->text();
}

QString FileCardPreview::typeDescription(const std::string& mimeType)
{
    const QString name = QString::fromStdString(mimeType);
    const QMimeType type = QMimeDatabase().mimeTypeForName(name);
    // An unknown name gives an invalid type, so the raw type string such as "application/x-foo" is
    // shown instead.
    if (!type.isValid() || type.comment().isEmpty()) {
        return name;
    }
    return type.comment();
}

}  // namespace tarn
