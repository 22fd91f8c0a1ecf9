#include "ui/sheets/DeleteConfirmSheet.h"

#include "app/text/L10n.h"

#include <utility>

namespace tarn {
namespace {

UiServices::Alert deleteAlert(const QString& title, const QString& message)
{
    UiServices::Alert alert(UiServices::Alert::Style::warning, title, message, L10n::t(QStringLiteral("delete")),
                            L10n::t(QStringLiteral("cancel")));
    alert.destructive = true;
    return alert;
}

}  // namespace

DeleteConfirmSheet::DeleteConfirmSheet(const QString& title, const QString& message, std::function<void()> deletion,
                                       std::function<void()> onClose, QWidget* parent)
    : AlertSheet(
          deleteAlert(title, message),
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
