#include "ui/theme/QuietShow.h"

#include <QLayout>

#include <algorithm>

namespace tarn {

QuietShowing::QuietShowing(QWidget* parent)
{
    // A hidden parent's children ask nothing as they are shown.
    if (parent == nullptr || !parent->isVisible() || parent->underMouse()) {
        return;
    }
    // Qt leaves the question out for a child shown while its parent is being shown; the
    // parent is marked so while this lives. QtWidgets exports the accessor for this data
    // (`qt_qwidget_data`, found through the widget's class).
    QWidgetData* data = qt_qwidget_data(parent);
    if (data->in_show) {
        return;
    }
    data->in_show = 1;
    m_marked = parent;
    m_children = parent->children().size();
    for (QObject* child : parent->children()) {
        if (child->isWidgetType() && static_cast<QWidget*>(child)->isHidden()) {
            m_hidden.append(static_cast<QWidget*>(child));
        }
    }
}

QuietShowing::~QuietShowing()
{
    if (!m_marked) {
        return;
    }
    qt_qwidget_data(m_marked)->in_show = 0;
    if (m_marked->children().size() == m_children &&
        std::none_of(m_hidden.begin(), m_hidden.end(),
                     [](const QPointer<QWidget>& child) { return child && !child->isHidden(); })) {
        return;
    }
    // The mark also kept Qt from laying out the parents up to the first one without a
    // layout, which it does so that a widget shown has its place before its first paint.
    for (QWidget* ancestor = m_marked; ancestor != nullptr && ancestor->isVisible() && ancestor->layout() != nullptr;
         ancestor = ancestor->parentWidget()) {
        ancestor->layout()->activate();
        if (ancestor->isWindow()) {
            break;
        }
    }
}

void showQuietly(QWidget* widget)
{
    const QuietShowing quiet(widget->isWindow() ? nullptr : widget->parentWidget());
    widget->show();
}

void setVisibleQuietly(QWidget* widget, bool visible)
{
    if (visible) {
        showQuietly(widget);
    } else {
        widget->hide();
    }
}

}  // namespace tarn
