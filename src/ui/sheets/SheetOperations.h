#pragma once

#include "app/state/UiServices.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace tarn {

// The state's operations that the text sheets and the delete confirmation end in, as
// function objects: the window binds them to the state, tests watch them. An unset
// one does nothing (a text sheet still closes; the confirmation finds nothing to
// delete and shows no alert).
struct SheetOperations {
    // Called with the trimmed text of the new-folder sheet.
    std::function<void(const QString& name)> createFolder;
    // Called with the trimmed text of the rename-and-move sheet.
    std::function<void(const QString& destination)> moveSelectedObject;

    // A delete the confirmation asks about: the question, which names what goes, and
    // the deletion of exactly that.
    struct PreparedDelete {
        UiServices::Alert question;
        std::function<void()> deletion;
    };
    // Asked when the delete confirmation opens: the delete of what is selected at that
    // moment, or none when nothing is to be deleted. The alert runs the deletion it got
    // on "delete", so a selection changed meanwhile does not matter.
    std::function<std::optional<PreparedDelete>()> prepareDelete;

    // prepareDelete from operations: one makes the request from the selection (none
    // when there is nothing to delete), one asks about a request, one deletes it.
    template <class Request>
    static std::function<std::optional<PreparedDelete>()> deleteThrough(
        std::function<std::optional<Request>()> makeRequest, std::function<UiServices::Alert(const Request&)> ask,
        std::function<void(const Request&)> performDelete)
    {
        return [makeRequest = std::move(makeRequest), ask = std::move(ask),
                performDelete = std::move(performDelete)]() -> std::optional<PreparedDelete> {
            std::optional<Request> request = makeRequest ? makeRequest() : std::nullopt;
            if (!request || !ask || !performDelete) {
                return std::nullopt;
            }
            UiServices::Alert question = ask(*request);
            return PreparedDelete{std::move(question),
                                  [performDelete, request = std::move(*request)] { performDelete(request); }};
        };
    }
};

}  // namespace tarn
