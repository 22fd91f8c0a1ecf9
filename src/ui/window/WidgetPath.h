#pragma once

#include <optional>
#include <vector>

class QWidget;

namespace tarn::WidgetPath {

// Where a widget lies under a root, as the positions of each widget on the way among
// its parent's child widgets: a place that the same widget of another build of the
// same content (after a change of language) is found at again. None when `widget` is
// not under `root`.
std::optional<std::vector<int>> of(const QWidget* root, const QWidget* widget);

// The widget at that place under `root` when it is of the class named (a widget's
// metaObject()->className()); null otherwise.
QWidget* find(QWidget* root, const std::vector<int>& path, const char* className);

}  // namespace tarn::WidgetPath
