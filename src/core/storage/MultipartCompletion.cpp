#include "core/storage/MultipartCompletion.h"

#include "core/storage/CancelledError.h"
#include "core/storage/MultipartETag.h"
#include "core/storage/PartRetryPolicy.h"
#include "core/storage/S3Client.h"
#include "core/storage/S3Error.h"
#include "core/storage/TransportError.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>
#include <optional>

namespace tarn {

namespace {

void log(const S3Client& client, const std::string& line) {
    if (const S3Client::Logger logger = client.logger()) logger(line);
}

// The number of parts an ETag of the multipart form names ("…-3"); none for another
// form.
std::optional<std::size_t> partCountOf(std::string_view eTag) {
    const std::string normalised = MultipartETag::normalised(eTag);
    const std::size_t dash = normalised.rfind('-');
    if (dash == std::string::npos || dash + 1 == normalised.size()) return std::nullopt;
    std::size_t count = 0;
    const char* end = normalised.data() + normalised.size();
    const auto [stop, error] = std::from_chars(normalised.data() + dash + 1, end, count);
    if (error != std::errc() || stop != end) return std::nullopt;
    return count;
}

}  // namespace

MultipartCompletion::Outcome MultipartCompletion::complete(S3Client& client, const BucketConfig& bucket,
                                                           const S3Credentials& credentials, const Upload& upload,
                                                           std::stop_token stop) {
    const std::string named = "completeMultipartUpload(" + upload.key + ") → ";
    std::exception_ptr unanswered;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        try {
            client.completeMultipartUpload(upload.key, upload.uploadId, upload.parts, bucket, credentials, stop);
            return Outcome::completed;
        } catch (const S3Error& error) {
            // An earlier completion whose answer was lost may have made the object.
            if (!error.isNoSuchUpload()) throw;
            return confirm(client, bucket, credentials, upload, stop);
        } catch (const TransportError&) {
            if (stop.stop_requested()) throw CancelledError();
            unanswered = std::current_exception();
        }
        // No answer: the server may have made the object, be making it still, or never
        // have had the request. Only an upload that is still there is completed again.
        bool open = true;
        try {
            open = client.multipartUploadExists(upload.key, upload.uploadId, bucket, credentials, stop);
        } catch (const CancelledError&) {
            throw;
        } catch (...) {
            // What the completion met is what the user is told.
            std::rethrow_exception(unanswered);
        }
        if (!open) return confirm(client, bucket, credentials, upload, stop);
        const bool again = attempt < kAttempts;
        log(client, named + "没有回答，上传仍在" + (again ? "，再次完成" : "，放弃"));
        if (again && !PartRetryPolicy::waitUnlessStopped(client.retryPolicy().delay(attempt, std::nullopt), stop)) {
            throw CancelledError();
        }
    }
    std::rethrow_exception(unanswered);
}

MultipartCompletion::Outcome MultipartCompletion::confirm(S3Client& client, const BucketConfig& bucket,
                                                          const S3Credentials& credentials, const Upload& upload,
                                                          std::stop_token stop) {
    const std::string named = "completeMultipartUpload(" + upload.key + ") → 上传已不在，";
    const std::optional<S3Client::ObjectHead> head = client.objectHead(upload.key, bucket, credentials, stop);
    if (!head) {
        log(client, named + "对象也不在，重新上传");
        return Outcome::gone;
    }
    if (head->eTag) {
        const std::optional<std::string> made = MultipartETag::of(upload.parts);
        if (made && MultipartETag::normalised(*head->eTag) == *made) {
            log(client, named + "对象已由这些分片组成，视为完成");
            return Outcome::madeOfTheseParts;
        }
        // Encrypted with a managed key, or on another server, an object made of these
        // parts has another ETag, but still names how many parts made it.
        if (const std::optional<std::size_t> count = partCountOf(*head->eTag); count && *count != upload.parts.size()) {
            log(client, named + "对象由 " + std::to_string(*count) + " 个分片组成，不是这次上传的，重新上传");
            return Outcome::gone;
        }
    }
    if (head->size != upload.fileSize) {
        log(client, named + "对象的大小与文件不同，重新上传");
        return Outcome::gone;
    }
    // The object's date is on the server's clock, and so is the upload's start as the
    // answer that made it dated it. Nothing this answer says of the time is taken: it
    // may come from another clock than the object's date (a proxy, another node), or
    // from none.
    if (!upload.begunAt.onServer) {
        log(client, named + "上传开始时服务器没有给出可信的时间，无法确认对象，重新上传");
        return Outcome::gone;
    }
    const TimePoint begun = *upload.begunAt.onServer;
    // Now on the server's clock: its start, and what has passed here since. The two
    // clocks may differ; their pace does not.
    const auto passed = std::max(std::chrono::steady_clock::now() - upload.begunAt.here,
                                 std::chrono::steady_clock::duration::zero());
    const TimePoint serverNow = begun + std::chrono::duration_cast<std::chrono::system_clock::duration>(passed);
    if (head->lastModified && *head->lastModified >= begun - kDateTolerance &&
        *head->lastModified <= serverNow + kDateTolerance) {
        log(client, named + "对象大小与文件相同，写于上传开始之后，视为完成");
        return Outcome::sameSizeSinceBegun;
    }
    log(client, named + "对象的时间不在这次上传开始之后，重新上传");
    return Outcome::gone;
}

}  // namespace tarn
