#pragma once

#include "ui/inspector/InspectorDetails.h"

#include <QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace tarn {

// The inspector's details card: one row a line of the details (InspectorRows::
// metaRow), a hairline between two, and a link row at the end when given. The rows are
// kept from one selection to the next and only their texts set anew: a selection
// shows its lines in rows made for the ones before (more are made only when a
// selection has more lines than any before it; those it does not need are hidden).
class DetailsCard : public QWidget {
    Q_OBJECT

public:
    // `copy` takes what a row's copy button copies; `link` (may be null) goes last.
    DetailsCard(std::function<void(const QString&)> copy, QWidget* link = nullptr, QWidget* parent = nullptr);

    void setRows(const std::vector<DetailRow>& rows);
    // Makes rows for `count` lines ahead of the first selection that shows them.
    void reserve(std::size_t count);
    const std::vector<DetailRow>& rows() const { return m_shown; }

private:
    struct Line {
        QWidget* separator;  // above the row; hidden for the first
        QWidget* row;
    };
    // A hidden line more, before the link row.
    Line& addLine(const DetailRow& row);

    std::function<void(const QString&)> m_copy;
    QVBoxLayout* m_layout;
    std::vector<Line> m_lines;
    QWidget* m_linkSeparator = nullptr;
    std::vector<DetailRow> m_shown;
};

}  // namespace tarn
