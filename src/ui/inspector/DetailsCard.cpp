/*
 * Fills a vertical layout with pairs of hairline and meta row that are kept from one selection to
 * the next. setRows reuses the pairs already made and rewrites a row only when its line differs
 * from the one it last showed. It adds pairs only past the end and hides those left over; reserve
 * makes hidden pairs ahead of time. New pairs are inserted at twice the line count, so the link
 * row and its hairline always stay last.
 */
#include "ui/inspector/DetailsCard.h"

#include "ui/inspector/InspectorRows.h"
#include "ui/theme/QuietShow.h"

#include <QVBoxLayout>

#include <utility>

namespace tarn {

DetailsCard::DetailsCard(std::function<void(const QString&)> copy, QWidget* link, QWidget* parent)
    : QWidget(parent)
    , m_copy(std::move(copy))
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    if (link != nullptr) {
        m_linkSeparator = InspectorRows::separator();
        m_layout->addWidget(m_linkSeparator);
        m_layout->addWidget(link);
        // Hidden until setRows shows at least one row above it.
        m_linkSeparator->hide();
    }
}

void DetailsCard::reserve(std::size_t count)
{
    while (m_lines.size() < count) {
        addLine(DetailRow{});
    }
}

DetailsCard::Line& DetailsCard::addLine(const DetailRow& row)
{
    Line line{InspectorRows::separator(), InspectorRows::metaRow(row, m_copy)};
    line.separator->hide();
    line.row->hide();
    // Before the link row and its hairline, when there is one.
    const int place = static_cast<int>(2 * m_lines.size());
    // With three lines already made, the new pair goes in at 6 and 7, just after their six
    // widgets.
    m_layout->insertWidget(place, line.separator);
    m_layout->insertWidget(place + 1, line.row);
    m_lines.push_back(line);
    return m_lines.back();
}

void DetailsCard::setRows(const std::vector<DetailRow>& rows)
{
    const QuietShowing quiet(this);
    for (std::size_t at = 0; at < rows.size(); ++at) {
        if (at == m_lines.size()) {
            addLine(rows[at]);
        } else if (at >= m_shown.size() || !(rows[at] == m_shown[at])) {
            InspectorRows::updateMetaRow(m_lines[at].row, rows[at]);
        }
        m_lines[at].separator->setVisible(at > 0);
        m_lines[at].row->show();
    }
    for (std::size_t at = rows.size(); at < m_lines.size(); ++at) {
        m_lines[at].separator->hide();
        m_lines[at].row->hide();
    }
    if (m_linkSeparator != nullptr) {
        // The link's hairline shows only when a row sits above it.
        m_linkSeparator->setVisible(!rows.empty());
    }
    m_shown = rows;
}

}  // namespace tarn
