#include "ui/views/OverlayScrollView.h"

#include "ui/theme/TarnStyle.h"
#include "ui/views/AccessibleFactory.h"

#include <QAccessibleWidget>
#include <QScrollBar>

namespace tarn {
namespace {

// A region that scrolls by the keys where it takes them: a panel to a screen reader,
// named by its owner after what it shows, rather than a bare widget.
class OverlayScrollViewAccessible : public QAccessibleWidget {
public:
    explicit OverlayScrollViewAccessible(OverlayScrollView* view)
        : QAccessibleWidget(view, QAccessible::Pane)
    {
    }
};

}  // namespace

OverlayScrollView::OverlayScrollView(QWidget* parent)
    : QScrollArea(parent)
{
    AccessibleFactory::install<OverlayScrollView, OverlayScrollViewAccessible>();
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // The scroll area asks its bars' style whether they lie over the content; under
    // another application style the bars get ours, so they still do.
    if (qobject_cast<TarnStyle*>(style()) == nullptr) {
        static TarnStyle* const overlayStyle = new TarnStyle();  // lives as long as the program
        verticalScrollBar()->setStyle(overlayStyle);
        horizontalScrollBar()->setStyle(overlayStyle);
    }
}

}  // namespace tarn
