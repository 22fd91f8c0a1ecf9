/*
 * Turns the alert's answer into close-then-delete: onClose always runs first, and the deletion
 * runs only on a true answer, so Cancel, Escape and a click beside the sheet only close it.
 */
#include "ui/sheets/DeleteConfirmSheet.h"

#include <utility>

namespace tarn {

DeleteConfirmSheet::DeleteConfirmSheet(const UiServices::Alert& question, std::function<void()> deletion,
                                       std::function<void()> onClose, QWidget* parent)
    : AlertSheet(
          question,
          [deletion = std::move(deletion), onClose = std::move(onClose)](bool confirmed) {
              // Closing ends the sheet, and with it this closure's owner: copies.
              const std::function<void()> deleting = deletion;
              const std::function<void()> closing = onClose;
              if (closing) {
                  closing();
              }
              if (confirmed && deleting) {
                  deleting();
              }
          },
          parent)
{
}

}  // namespace tarn
