/*
 * Watches events across the application for the browser window, ending search-field editing on an
 * outside left click and turning Space into a preview toggle. eventFilter sends mouse presses and
 * key presses to two handlers. The click handler never consumes the event, while the Space handler
 * consumes it only when the toggle is allowed. Three static checks decide whether Space belongs to
 * the browser: the window must be active and uncovered, and the focused widget must neither take
 * text nor be pressed by Space. The browser and the search field are held as QPointer, so either
 * may already be gone when an event arrives.
 */
#include "ui/browser/BrowserEventFilter.h"

#include "ui/sidebar/SidebarTree.h"
#include "ui/views/SegmentedControl.h"
#include "ui/views/SheetOverlayView.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>

namespace tarn {

BrowserEventFilter::BrowserEventFilter(QWidget* browser, QLineEdit* searchField, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_browser(browser)
    , m_searchField(searchField)
    , m_hooks(std::move(hooks))
{
}

// Read-only fields and editors return false, so Space on them can still toggle the preview. A spin
// box counts whatever its read-only state.
bool BrowserEventFilter::takesText(const QWidget* widget)
{
    if (widget == nullptr) {
        return false;
    }
    if (const auto* field = qobject_cast<const QLineEdit*>(widget)) {
        return !field->isReadOnly();
    }
    if (const auto* editor = qobject_cast<const QTextEdit*>(widget)) {
        return !editor->isReadOnly();
    }
    if (const auto* editor = qobject_cast<const QPlainTextEdit*>(widget)) {
        return !editor->isReadOnly();
    }
    return qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

// A null widget fails every cast and gives false. A SidebarTree counts only when its focused part
// is something other than the row itself; with the row focused, Space is left to the preview.
bool BrowserEventFilter::pressesOnSpace(const QWidget* widget)
{
    if (qobject_cast<const QAbstractButton*>(widget) != nullptr ||
        qobject_cast<const SegmentedControl*>(widget) != nullptr) {
        return true;
    }
    const auto* tree = qobject_cast<const SidebarTree*>(widget);
    return tree != nullptr && tree->focusedPart() != SidebarTree::Part::row;
}

bool BrowserEventFilter::keysReachWindowOf(const QWidget* browser)
{
    // A null focus widget passes the later check, so an active window with nothing focused still
    // gets the key.
    if (browser == nullptr || QApplication::activePopupWidget() != nullptr ||
        QApplication::activeModalWidget() != nullptr) {
        return false;
    }
    const QWidget* window = browser->window();
    if (window == nullptr || !window->isActiveWindow()) {
        return false;
    }
    const QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && focus->window() != window) {
        return false;
    }
    // A sheet covers the window while it is shown, wherever the focus went.
    const QList<SheetOverlayView*> overlays = window->findChildren<SheetOverlayView*>();
    // With no sheets in the window, none_of over the empty list is true.
    return std::none_of(overlays.begin(), overlays.end(),
                        [](const SheetOverlayView* overlay) { return overlay->isVisible(); });
}

bool BrowserEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        endSearchEditingOnClickOutside(watched, event);
        break;
    case QEvent::KeyPress:
        if (togglePreviewOnSpace(event)) {
            return true;
        }
        break;
    default:
        break;
    }
    // Mouse presses always reach here, as do keys that were not taken, so they go on to their
    // target.
    return QObject::eventFilter(watched, event);
}

void BrowserEventFilter::endSearchEditingOnClickOutside(QObject* watched, QEvent* event)
{
    auto* mouse = static_cast<QMouseEvent*>(event);
    auto* target = qobject_cast<QWidget*>(watched);
    // The filter sees presses on every object, so non-widget targets and other buttons are
    // ignored, and only a field that already has focus is affected.
    if (mouse->button() != Qt::LeftButton || target == nullptr || !m_searchField || !m_searchField->hasFocus()) {
        return;
    }
    if (target->window() != m_searchField->window()) {
        return;
    }
    // The event's own position is relative to the watched widget, so the global point is mapped
    // into the field's coordinates instead.
    const QPoint inField = m_searchField->mapFromGlobal(mouse->globalPosition().toPoint());
    if (!m_searchField->rect().contains(inField)) {
        m_searchField->clearFocus();
    }
}

bool BrowserEventFilter::togglePreviewOnSpace(QEvent* event)
{
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Space || key->modifiers().testFlag(Qt::ControlModifier)) {
        return false;
    }
    if (!keysReachWindowOf(m_browser)) {
        return false;
    }
    if (takesText(QApplication::focusWidget())) {
        return false;  // a space typed into the search field or a rename
    }
    if (pressesOnSpace(QApplication::focusWidget())) {
        return false;  // the button the keyboard is on
    }
    // Without a canTogglePreview hook the toggle is never allowed, and Space goes on.
    if (!m_hooks.canTogglePreview || !m_hooks.canTogglePreview()) {
        return false;
    }
    if (m_hooks.togglePreview) {
        m_hooks.togglePreview();
    }
    // Once the toggle is allowed the key is taken, even when no togglePreview hook is set.
    return true;
}

}  // namespace tarn
