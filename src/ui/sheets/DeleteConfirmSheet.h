#pragma once

#include "ui/sheets/AlertSheet.h"

#include <functional>

namespace tarn {

// The question before a delete: the alert of a destructive action, as the state asks
// it (the texts of what is to go and its first few names), then Cancel and Delete. The
// keyboard starts on Cancel, which Return presses until the user moves to Delete.
// Delete runs the deletion the sheet was made with (what was selected when it opened)
// after closing it; Cancel, Escape and a click beside it only close it.
class DeleteConfirmSheet : public AlertSheet {
    Q_OBJECT

public:
    DeleteConfirmSheet(const UiServices::Alert& question, std::function<void()> deletion,
                       std::function<void()> onClose, QWidget* parent = nullptr);

    QPushButton* deleteButton() const { return confirmButton(); }
};

}  // namespace tarn
