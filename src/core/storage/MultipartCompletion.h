#pragma once

#include "core/config/ConfigModels.h"
#include "core/storage/StorageModels.h"
#include "core/storage/UploadPart.h"
#include "core/storage/UploadStart.h"

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

namespace tarn {

class S3Client;

// The end of a multipart upload whose parts are all stored: the completion, and,
// when its answer does not say whether the object was made, the questions that do.
//
// A completion's answer can fail to come: the connection dies, or the server joins
// the parts for longer than the request may wait. The server may have made the object
// all the same, or be making it still; asked again, it no longer knows an upload it
// completed (NoSuchUpload). None of that is the failure of an upload the user made:
// the upload and the object are looked at, and the object is either confirmed, by
// its ETag where it is the parts' (not under SSE-KMS, nor on every server), else by
// its size and its date, or found not to be the upload's, and the file is to go up
// afresh.
class MultipartCompletion {
public:
    enum class Outcome {
        completed,           // the server answered the completion with its result
        madeOfTheseParts,    // the object's ETag is the one these parts make (MultipartETag)
        sameSizeSinceBegun,  // the object has the file's size and was written after the upload began
        gone,                // the upload is gone and the object there is not its: upload afresh
    };

    struct Upload {
        std::string key;
        std::string uploadId;
        std::vector<UploadPart> parts;
        std::int64_t fileSize = 0;
        // When the upload was created (S3Client::beginMultipartUpload).
        UploadStart begunAt;
    };

    // Completes the upload. A completion that gets no answer (TransportError) asks
    // whether the upload is still there: if so, the completion goes again (the server
    // may still be joining the parts, or never had the request), at most kAttempts
    // times in all, and its last error is thrown when none is answered; if not, the
    // object is looked at (confirm). An upload the server no longer knows is looked
    // at the same way. Any other refusal is thrown as it came; a stop request throws
    // CancelledError.
    static Outcome complete(S3Client& client, const BucketConfig& bucket, const S3Credentials& credentials,
                            const Upload& upload, std::stop_token stop = {});

    // What became of an upload the server no longer knows: madeOfTheseParts or
    // sameSizeSinceBegun when the object at its key is what it made, gone when there
    // is none or another (one of another size, one made of another number of parts,
    // one dated before the upload began or after now), and also when that cannot be
    // told: the object's date is judged only against the server's clock as the answer
    // that created the upload dated it, never against a date the object's own head
    // gives (a proxy or another node may answer it from another clock, a server
    // without a clock from 1970), so an upload begun without a plausible date leaves
    // an object that is not the parts' in doubt. Says so in the client's log.
    static Outcome confirm(S3Client& client, const BucketConfig& bucket, const S3Credentials& credentials,
                           const Upload& upload, std::stop_token stop = {});

    static constexpr int kAttempts = 3;
    // How far before the upload began, or after now, the object's date may lie and
    // still be its: both the object's and the server's dates are whole seconds, and
    // the creation's answer left the server a moment after the upload was made.
    static constexpr std::chrono::seconds kDateTolerance{5};
};

}  // namespace tarn
