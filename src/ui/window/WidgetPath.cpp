/*
 * Records where a widget sits under a root as child indices from the root down, and follows such
 * indices back to a widget. Both count only direct child widgets, in findChildren order, so a path
 * finds the matching widget only where parents make their children in the same order.
 */
#include "ui/window/WidgetPath.h"

#include <QByteArrayView>
#include <QWidget>

#include <algorithm>

namespace tarn::WidgetPath {
namespace {

QList<QWidget*> childWidgets(const QWidget* parent)
{
    return parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

std::optional<std::vector<int>> of(const QWidget* root, const QWidget* widget)
{
    if (root == nullptr || widget == nullptr || (widget != root && !root->isAncestorOf(widget))) {
        return std::nullopt;
    }
    std::vector<int> path;
    for (const QWidget* at = widget; at != root; at = at->parentWidget()) {
        const qsizetype index = childWidgets(at->parentWidget()).indexOf(const_cast<QWidget*>(at));
        if (index < 0) {
            return std::nullopt;
        }
        path.push_back(static_cast<int>(index));
    }
    // Gathered walking upward, so reversed to run root-first; widget == root gives an empty path.
    std::reverse(path.begin(), path.end());
    return path;
}

QWidget* find(QWidget* root, const std::vector<int>& path, const char* className)
{
    QWidget* at = root;
    for (const int index : path) {
        if (at == nullptr) {
            return nullptr;
        }
        const QList<QWidget*> children = childWidgets(at);
        at = index >= 0 && index < children.size() ? children.at(index) : nullptr;
    }
    return at != nullptr && qstrcmp(at->metaObject()->className(), className) == 0 ? at : nullptr;
}

}  // namespace tarn::WidgetPath
