#pragma once

#include "app/state/ListedEntries.h"
#include "core/values/Uuid.h"

#include <QString>

#include <cstddef>
#include <string>
#include <vector>

namespace tarn {

// What a delete confirmation is about to delete: taken from the selection when the
// confirmation opens, so that the selection may change before the user confirms. The
// listed entries are kept as the positions selected in the listing as it was, and
// their keys are read only where the delete sends them.
struct DeleteRequest {
    Uuid bucketID;                            // the bucket of the listing it was made in
    ListedEntries listed;                     // the selected objects and folders of the listing
    std::vector<std::string> objectKeys;      // others: what finished transfers' rows stand for
    std::vector<std::string> folderPrefixes;  // each ends in "/"
    QString title;                            // the one entry's name, or "Delete N items"

    std::size_t objectCount() const { return listed.objectCount() + objectKeys.size(); }
    std::size_t folderCount() const { return listed.folderCount() + folderPrefixes.size(); }
    bool operator==(const DeleteRequest&) const = default;
};

}  // namespace tarn
