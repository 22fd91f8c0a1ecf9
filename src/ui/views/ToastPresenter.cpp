/*
 * Shows short messages stacked at the bottom centre of the owner's window. show() puts each
 * ToastView into a container widget that is a child of the window, whose vertical layout stacks
 * them. The presenter filters the window's resizes and the container's layout requests to keep the
 * stack sized and placed. A departing toast calls back to leave m_toasts and trigger a relayout.
 * trim() dismisses the oldest toasts beyond maxVisible, and Announcer speaks each message.
 */
#include "ui/views/ToastPresenter.h"

#include "ui/views/Announcer.h"
#include "ui/views/ToastView.h"

#include <QEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace tarn {
namespace {

constexpr int kSpacing = 8;
constexpr int kBottomInset = 28;
constexpr int kSideInset = 20;

}  // namespace

ToastPresenter::ToastPresenter(QWidget* owner)
    : QObject(owner)
    , m_owner(owner)
{
}

ToastPresenter::~ToastPresenter()
{
    // Removes the filters ensureContainer installed on the container and on its window.
    if (m_container) {
        m_container->removeEventFilter(this);
        if (QWidget* host = m_container->parentWidget(); host != nullptr) {
            host->removeEventFilter(this);
        }
    }
}

void ToastPresenter::show(const ToastMessage& message)
{
    if (!m_owner) {
        return;
    }
    // The container is made anew if the owner's window has changed.
    QWidget* container = ensureContainer(m_owner->window());
    container->raise();

    // The callback holds a QPointer, so a toast that outlives the presenter does nothing when it
    // goes.
    auto* toast = new ToastView(message, [presenter = QPointer<ToastPresenter>(this)](ToastView* gone) {
        if (!presenter) {
            return;
        }
        presenter->m_toasts.removeAll(gone);
        presenter->layoutContainer();
    }, container);
    static_cast<QVBoxLayout*>(container->layout())->addWidget(toast, 0, Qt::AlignHCenter);
    m_toasts.append(toast);
    toast->show();
    container->show();
    // The stack is laid out before the toast appears, and trimmed only after the new toast has
    // been counted.
    layoutContainer();
    toast->appear();
    trim();
    // A screen reader hears each toast as it comes, wherever the keyboard is.
    Announcer::say(m_owner, message.text);
}

QList<ToastView*> ToastPresenter::toasts() const
{
    QList<ToastView*> result;
    // Toasts already deleted have null pointers and are skipped.
    for (const QPointer<ToastView>& toast : m_toasts) {
        if (toast) {
            result.append(toast);
        }
    }
    return result;
}

bool ToastPresenter::eventFilter(QObject* watched, QEvent* event)
{
    // A window resize moves the stack to stay bottom-centred; a layout request follows a toast
    // being added, removed or resized.
    const bool hostResized = m_container && watched == m_container->parentWidget() && event->type() == QEvent::Resize;
    const bool stackChanged = watched == m_container && event->type() == QEvent::LayoutRequest;
    if (hostResized || stackChanged) {
        layoutContainer();
    }
    // Events are only observed, never consumed.
    return QObject::eventFilter(watched, event);
}

QWidget* ToastPresenter::ensureContainer(QWidget* host)
{
    if (m_container && m_container->parentWidget() == host) {
        return m_container;
    }
    if (m_container) {
        // The window's content was rebuilt: the old stack and its toasts go with it.
        if (QWidget* oldHost = m_container->parentWidget(); oldHost != nullptr) {
            oldHost->removeEventFilter(this);
        }
        m_container->hide();
        m_container->deleteLater();
    }
    // Pointers to the old stack's toasts are dropped even when there was no old container.
    m_toasts.clear();

    auto* container = new QWidget(host);
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);
    container->installEventFilter(this);
    host->installEventFilter(this);
    m_container = container;
    return container;
}

void ToastPresenter::layoutContainer()
{
    if (!m_container) {
        return;
    }
    QWidget* host = m_container->parentWidget();
    QLayout* layout = m_container->layout();
    // For a window 400 wide, available is 360; a layout hint of 500 gives width 360 and x = (400 -
    // 360) / 2 = 20, with the bottom 28 px above the window's.
    const int available = std::max(0, host->width() - 2 * kSideInset);
    const int width = std::min(layout->sizeHint().width(), available);
    // Height for the width, so text wrapped to a narrower stack makes it taller.
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->sizeHint().height();
    m_container->setGeometry((host->width() - width) / 2, host->height() - kBottomInset - height, width, height);
}

void ToastPresenter::trim()
{
    // Toasts already leaving do not count and stay until their fade has ended.
    auto staying = [this] {
        return std::count_if(m_toasts.cbegin(), m_toasts.cend(),
                             [](const QPointer<ToastView>& toast) { return toast && !toast->isDismissed(); });
    };
    // With maxVisible at 3 and four toasts staying, the oldest not yet dismissed is dismissed;
    // toasts already leaving are passed over.
    while (staying() > maxVisible) {
        const auto oldest = std::find_if(m_toasts.cbegin(), m_toasts.cend(),
                                         [](const QPointer<ToastView>& toast) { return toast && !toast->isDismissed(); });
        // A copy: with animations off the toast leaves, and leaves the list, at once.
        const QPointer<ToastView> toast = *oldest;
        toast->dismiss();
    }
}

}  // namespace tarn
