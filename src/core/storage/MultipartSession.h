#pragma once

#include "core/storage/FileStamp.h"
#include "core/storage/UploadPart.h"
#include "core/storage/UploadStart.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace tarn {

// An open multipart upload on the server and the local file it was started for, so
// that a later attempt of the same transfer continues it with the parts already
// stored instead of starting over. Lives in memory with its transfer only.
struct MultipartSession {
    // What the local file looked like when the upload was created.
    using FileStamp = tarn::FileStamp;

    std::string uploadId;
    // The object key being written; may differ from `itemKey` when a conflict was
    // resolved by writing under another name.
    std::string key;
    std::string itemKey;
    // The part size the upload was cut with: the fitted one (MultipartPlan::partSize,
    // MultipartUploader::partSize()), not the setting. A resumed run uses it, whatever
    // the setting says now.
    std::int64_t partSize = 0;
    FileStamp file;
    // When the upload was created, here and on the server's clock: an object written
    // since, of the file's size, is what it made (MultipartCompletion::confirm).
    UploadStart begunAt{};

    // Whether the upload can go on for the item `itemKey` whose file now has the
    // stamp `file`: same item, the same file unchanged (its size, modification date,
    // device, inode and change time; unknown on both sides counts as the same, known
    // on one side only does not), and the key being written is not among those to
    // avoid.
    bool canResume(const std::string& itemKey, const FileStamp& file, const std::set<std::string>& avoiding) const;

    // How much of the file these stored parts hold: what a resumed run need not send
    // again. Parts named twice, or outside the file, count once or not at all.
    std::int64_t storedBytes(const std::vector<UploadPart>& parts) const;

    bool operator==(const MultipartSession&) const = default;
};

}  // namespace tarn
