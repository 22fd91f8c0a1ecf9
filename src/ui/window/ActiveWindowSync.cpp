#include "ui/window/ActiveWindowSync.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace tarn {

namespace {

// The top-level widget a window of the window system belongs to; null for none.
QWidget* widgetOf(const QWindow* window)
{
    while (window != nullptr && window->parent() != nullptr) {
        window = window->parent();
    }
    if (window == nullptr) {
        return nullptr;
    }
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* widget : windows) {
        if (widget->windowHandle() == window) {
            return widget;
        }
    }
    return nullptr;
}

}  // namespace

ActiveWindowSync::ActiveWindowSync(QObject* parent)
    : QObject(parent)
{
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &ActiveWindowSync::syncLater);
    qApp->installEventFilter(this);
}

ActiveWindowSync::~ActiveWindowSync()
{
    qApp->removeEventFilter(this);
}

bool ActiveWindowSync::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
        const auto* widget = static_cast<QWidget*>(watched);
        if (widget->windowType() == Qt::Popup) {
            syncLater();
        }
    }
    return QObject::eventFilter(watched, event);
}

void ActiveWindowSync::syncLater()
{
    // Once the event that changed the focus or closed the pop-up is over.
    if (m_pending) {
        return;
    }
    m_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pending = false;
            sync();
        },
        Qt::QueuedConnection);
}

void ActiveWindowSync::sync()
{
    if (QApplication::activePopupWidget() != nullptr) {
        // The pop-up's window has the keys; its closing brings the next look.
        return;
    }
    QWidget* focused = widgetOf(QGuiApplication::focusWindow());
    if (focused == nullptr || !focused->isVisible() || QApplication::activeWindow() == focused) {
        return;
    }
    // The one way to tell the widgets which window is active without asking the window
    // system again (which already has it focused, and so would report nothing new).
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QApplication::setActiveWindow(focused);
    QT_WARNING_POP
}

}  // namespace tarn
