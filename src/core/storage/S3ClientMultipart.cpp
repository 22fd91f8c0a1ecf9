#include "core/storage/PartStalledError.h"
#include "core/storage/S3Answer.h"
#include "core/storage/S3Client.h"
#include "core/storage/S3Error.h"
#include "core/storage/S3RequestBuilder.h"
#include "core/storage/S3Signer.h"
#include "core/storage/S3XmlBodies.h"
#include "core/storage/TransportError.h"
#include "core/storage/UploadStillListedError.h"
#include "core/text/Utf8.h"
#include "core/values/HttpDate.h"

#include <algorithm>
#include <cmath>

namespace tarn {

namespace {

// How much of a refused part's answer is kept for the log and the error.
constexpr std::size_t kKeptBodyBytes = 4096;
// A part's request may stand idle for twice the stall limit, and never less than
// this, before the exchange gives up on it by itself.
constexpr double kMinimumPartIdleSeconds = 60;
// Progress of a part is reported each time at least 1/50 more of it has gone out.
constexpr std::int64_t kProgressSteps = 50;

}  // namespace

std::string S3Client::createMultipartUpload(const std::string& key, const BucketConfig& bucket,
                                            const S3Credentials& credentials,
                                            const std::optional<std::string>& contentType, std::stop_token stop) {
    return beginMultipartUpload(key, bucket, credentials, contentType, std::move(stop)).uploadId;
}

S3Client::BegunUpload S3Client::beginMultipartUpload(const std::string& key, const BucketConfig& bucket,
                                                     const S3Credentials& credentials,
                                                     const std::optional<std::string>& contentType,
                                                     std::stop_token stop) {
    confirmAddressing(bucket, credentials, stop);
    BegunUpload begun;
    begun.start.here = std::chrono::steady_clock::now();
    const std::string clock = EndpointClocks::keyOf(bucket.endpoint);
    std::optional<std::string> uploadId;
    TransportOptions options;
    // Each answered creation is an upload of its own: one whose answer was lost would
    // be left behind by a second. Only a server too busy to start one is asked again.
    options.retry = Retry::whenThrottled;
    options.stop = stop;
    options.accept = [&](const HttpResponse& response) {
        S3Answer::requireRoot(response.bodyText(), "InitiateMultipartUploadResult");
        uploadId = S3XmlBodies::xmlValue(response.bodyText(), "UploadId");
        begun.start.onServer.reset();
        const std::optional<std::string> text = headerValue(response.headers, "Date");
        if (!text) return;
        const std::optional<Seconds> date = HttpDate::parse(*text);
        if (!date) return;
        // A year a time point cannot hold is none a clock shows either.
        const std::optional<TimePoint> dated = IsoDate::timePoint(*date);
        if (!dated) return;
        const auto off = *dated - m_clocks.now(clock);
        if (off >= -kSignatureWindow && off <= kSignatureWindow) begun.start.onServer = *dated;
    };
    transport(signedRequest("POST", addressed(bucket, S3RequestBuilder::createMultipartUploadURL(bucket, key)), bucket,
                            credentials, {}, contentType),
              plainExchange(std::move(stop)), options);
    if (!uploadId) throw S3Error::unexpectedResponse();
    begun.uploadId = std::move(*uploadId);
    return begun;
}

S3Client::PartResponse S3Client::uploadPart(const std::string& key, const std::string& uploadId, int partNumber,
                                            std::span<const std::uint8_t> data, const BucketConfig& bucket,
                                            const S3Credentials& credentials,
                                            std::chrono::duration<double> stallTimeout,
                                            const PartProgress& onProgress, std::stop_token stop) {
    // The part goes out from the caller's buffer; libcurl copies it piece by piece
    // into its own send buffer and no other copy is made.
    BodySource body{static_cast<std::int64_t>(data.size()), [data](std::int64_t offset, std::span<std::uint8_t> buffer) {
                        const std::span<const std::uint8_t> piece =
                            data.subspan(static_cast<std::size_t>(offset), buffer.size());
                        std::copy(piece.begin(), piece.end(), buffer.begin());
                        return piece.size();
                    }};
    return uploadPart(key, uploadId, partNumber, std::move(body), S3Signer::sha256Hex(data), bucket, credentials,
                      stallTimeout, onProgress, std::move(stop));
}

S3Client::PartResponse S3Client::uploadPart(const std::string& key, const std::string& uploadId, int partNumber,
                                            BodySource body, const std::string& sha256Hex, const BucketConfig& bucket,
                                            const S3Credentials& credentials,
                                            std::chrono::duration<double> stallTimeout,
                                            const PartProgress& onProgress, std::stop_token stop) {
    confirmAddressing(bucket, credentials, stop);
    S3Request request;
    request.method = "PUT";
    request.url = addressed(bucket, S3RequestBuilder::uploadPartURL(bucket, key, partNumber, uploadId));
    S3Signer::sign(request, bucket.region, credentials, serverTime(bucket.endpoint), sha256Hex);
    request.idleTimeout =
        std::chrono::seconds(static_cast<long long>(std::ceil(std::max(2 * stallTimeout.count(), kMinimumPartIdleSeconds))));

    const std::int64_t expected = body.size;
    std::int64_t sent = 0;
    std::int64_t reported = 0;
    ExchangeOptions options;
    options.body = std::move(body);
    options.stopToken = std::move(stop);
    options.stallTimeout = stallTimeout;
    // A success carries no body, or an error document: nothing near this size.
    options.maxBodyBytes = kMaxDocumentBytes;
    options.onProgress = [&](const TransferProgress& progress) {
        // Totals that repeat or fall back (a resend on a fresh connection) report nothing.
        if (progress.sent <= sent) return;
        sent = progress.sent;
        if (sent >= expected || (sent - reported) * kProgressSteps >= expected) {
            reported = sent;
            if (onProgress) onProgress(sent);
        }
    };

    HttpResponse response;
    try {
        response = HttpExchange::perform(request, options);
    } catch (const TransportError& error) {
        if (error.kind() == TransportError::Kind::stalled) throw PartStalledError(stallTimeout.count());
        throw;
    }
    if (response.statusCode < 100 || response.statusCode > 999) throw S3Error::unexpectedResponse();

    PartResponse answer;
    answer.statusCode = response.statusCode;
    answer.requestID = headerValue(response.headers, "x-amz-request-id");
    answer.retryAfter = headerValue(response.headers, "Retry-After");
    if (response.statusCode >= 200 && response.statusCode <= 299) {
        answer.etag = headerValue(response.headers, "ETag");
    } else {
        answer.body = Utf8::repaired(response.bodyText().substr(0, kKeptBodyBytes));
    }
    return answer;
}

void S3Client::completeMultipartUpload(const std::string& key, const std::string& uploadId,
                                       std::vector<UploadPart> parts, const BucketConfig& bucket,
                                       const S3Credentials& credentials, std::stop_token stop) {
    confirmAddressing(bucket, credentials, stop);
    const std::string xml = S3XmlBodies::buildCompleteMultipartUploadXML(parts);
    TransportOptions options;
    options.stop = stop;
    // The server answers 200 as soon as it starts joining the parts; only the result
    // document says the object exists (a join that fails afterwards sends an error,
    // which is tried again as any passing failure is).
    options.accept = [](const HttpResponse& response) {
        if (std::optional<S3Error> error = S3Error::fromResultDocument(response.statusCode, response.bodyText(),
                                                                       "CompleteMultipartUploadResult")) {
            throw std::move(*error);
        }
    };
    Outgoing completion =
        signedRequest("POST", addressed(bucket, S3RequestBuilder::completeMultipartUploadURL(bucket, key, uploadId)),
                      bucket, credentials, {xml.begin(), xml.end()}, "application/xml");
    completion.request.keepAliveLimit = S3Request::kLongWorkKeepAlive;
    transport(std::move(completion), plainExchange(stop), options);
}

bool S3Client::multipartUploadExists(const std::string& key, const std::string& uploadId, const BucketConfig& bucket,
                                     const S3Credentials& credentials, std::stop_token stop) {
    try {
        send(signedRequest("GET", addressed(bucket, S3RequestBuilder::listPartsURL(bucket, key, uploadId)), bucket,
                           credentials),
             true,
             std::move(stop));
    } catch (const S3Error& error) {
        if (error.isNoSuchUpload()) return false;
        throw;
    }
    return true;
}

void S3Client::abortMultipartUpload(const std::string& key, const std::string& uploadId, const BucketConfig& bucket,
                                    const S3Credentials& credentials, std::stop_token stop) {
    confirmAddressing(bucket, credentials, stop);
    try {
        send(signedRequest("DELETE", addressed(bucket, S3RequestBuilder::abortMultipartUploadURL(bucket, key, uploadId)),
                           bucket, credentials),
             true, stop);
    } catch (const S3Error& error) {
        // "No such upload" is no proof that it is gone: a server that reads the key
        // otherwise than its listing wrote it answers so too, and keeps the parts.
        if (error.isNoSuchUpload() && isUploadListed(key, uploadId, bucket, credentials, std::move(stop))) {
            throw UploadStillListedError(key, uploadId);
        }
        throw;
    }
}

}  // namespace tarn
