#pragma once

#include "core/values/Uuid.h"

#include <cstddef>
#include <cstdint>

namespace tarn {

// One row of the object table. A row says where its data lives instead of holding a
// copy of it: a folder or an object by its position in the listing's prefixes or
// objects, a placeholder by the ID of its transfer task. A folder of 100,000 objects
// thus costs 100,000 rows of a few bytes, and what a cell shows is read when it is
// drawn. The listing only grows at its end between two builds (further pages), so a
// position stays what it was until the rows are built again.
struct BrowserRow {
    enum class Kind : std::uint8_t {
        uploading,  // a running or finished upload, or the rename that stands for a moved entry
        folder,
        object,
        parent,  // ".."
    };

    Kind kind = Kind::parent;
    // Placeholders: whether the task's completedAt is set (part of the signature).
    bool taskCompleted = false;
    // Folders: index into the prefixes; objects: index into the objects; placeholders:
    // the number of the task shown (taskID()).
    std::uint32_t position = 0;
    // The hash of the row's key. Rows are told apart by it when the table decides
    // whether it must reload, and keys are found by it without comparing strings.
    std::size_t keyHash = 0;

    // Placeholders: the task shown. A row holds a number that stands for it, so that a
    // row of a folder of a million objects takes 16 bytes, not 32.
    Uuid taskID() const;
    void setTaskID(const Uuid& id);

    // Whether two rows have the same reload signature: the key, and for a placeholder
    // its task and whether the task has completed. Sizes, dates and progress are not
    // part of it.
    bool sameSignature(const BrowserRow& other) const
    {
        return kind == other.kind && keyHash == other.keyHash && taskCompleted == other.taskCompleted &&
               (kind != Kind::uploading || position == other.position);
    }
    // The same row, its task's completion aside.
    bool sameRow(const BrowserRow& other) const
    {
        return kind == other.kind && keyHash == other.keyHash && (kind != Kind::uploading || position == other.position);
    }
};

}  // namespace tarn
