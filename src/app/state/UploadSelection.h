#pragma once

#include "core/storage/StorageModels.h"

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_set>

namespace tarn {

// One unfinished upload as the server knows it: its key and its ID together. Servers
// give the same ID to uploads of different keys (`a b` and `a%20b` on one that
// encodes keys without saying so), so an ID alone may name two uploads.
struct UploadIdentity {
    std::string key;
    std::string uploadId;

    static UploadIdentity of(const MultipartUpload& upload) { return {upload.key, upload.uploadId}; }
    bool operator==(const UploadIdentity&) const = default;
};

struct UploadIdentityHash {
    std::size_t operator()(const UploadIdentity& upload) const {
        const std::size_t key = std::hash<std::string>{}(upload.key);
        return key ^ (std::hash<std::string>{}(upload.uploadId) + 0x9e3779b97f4a7c15ULL + (key << 6) + (key >> 2));
    }
};

// Unfinished uploads chosen or seen, each by its key and ID.
using UploadSelection = std::unordered_set<UploadIdentity, UploadIdentityHash>;

inline bool contains(const UploadSelection& selection, const MultipartUpload& upload) {
    return selection.contains(UploadIdentity::of(upload));
}

}  // namespace tarn
