/*
 * Builds the list of names a question shows: an optional wrapped caption in the secondary colour,
 * then one middle-elided label per name, then a count of the names left out. Names and count line
 * together never take more than AlertNames::shownLines lines. The count line is added like a name
 * and restyled afterwards.
 */
#include "ui/sheets/NameList.h"

#include "app/text/L10n.h"
#include "ui/inspector/MiddleElidedLabel.h"
#include "ui/theme/TarnTheme.h"
#include "ui/views/PlainText.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tarn {
namespace {

constexpr int kPixelSize = 12;

// Copies the widget's palette and changes only WindowText, the role the labels draw their text
// with.
void colour(QWidget* widget, ThemeColor color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, TarnTheme::color(color));
    widget->setPalette(palette);
}

}  // namespace

NameList::NameList(const AlertNames& named, int width, QWidget* parent)
    : QWidget(parent)
{
    setFixedWidth(width);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    if (!named.caption.isEmpty()) {
        QLabel* caption = PlainText::label(named.caption, this);
        caption->setFont(TarnTheme::font(kPixelSize));
        caption->setWordWrap(true);
        colour(caption, ThemeColor::secondaryLabel);
        layout->addWidget(caption);
    }
    // More names than lines: the last line counts the rest.
    qsizetype nameLines = named.names.size();
    std::size_t more = named.more;
    const auto lines = static_cast<qsizetype>(AlertNames::shownLines);
    // The count line takes a line of its own. If shownLines were 5, seven names with more 0 give 7
    // > 5, so 4 names show and more becomes 3; four names with more 2 give 5, and everything
    // shows.
    if (nameLines + (more > 0 ? 1 : 0) > lines) {
        nameLines = lines - 1;
        more += static_cast<std::size_t>(named.names.size() - nameLines);
    }
    QStringList shown;
    for (qsizetype i = 0; i < nameLines; ++i) {
        shown.push_back(PlainText::oneLine(named.names.at(i)));
    }
    if (more > 0) {
        const auto number = static_cast<qint64>(more);
        shown.push_back(L10n::count(QStringLiteral("names_more"), QStringLiteral("names_more_one"), number));
    }
    for (const QString& text : shown) {
        auto* line = new MiddleElidedLabel(text, this);
        line->setFont(TarnTheme::font(kPixelSize, QFont::DemiBold));
        colour(line, ThemeColor::label);
        m_lines.push_back(line);
        layout->addWidget(line);
    }
    // The count line was pushed last, so it is m_lines.back(); regular weight and the secondary
    // colour set it apart from the names.
    if (more > 0) {
        colour(m_lines.back(), ThemeColor::secondaryLabel);
        m_lines.back()->setFont(TarnTheme::font(kPixelSize));
    }
}

}  // namespace tarn
