#include "core/storage/S3BucketListParser.h"
#include "core/storage/S3Client.h"
#include "core/storage/AddressingUnsettledError.h"
#include "core/storage/CancelledError.h"
#include "core/storage/FaultyListingError.h"
#include "core/storage/ListingPagingError.h"
#include "core/storage/ListingScope.h"
#include "core/storage/PagingGuard.h"
#include "core/storage/PathStyleServerError.h"
#include "core/storage/S3Error.h"
#include "core/storage/S3ListParser.h"
#include "core/storage/S3MultipartUploadsParser.h"
#include "core/storage/S3RequestBuilder.h"
#include "core/storage/TransportError.h"
#include "core/storage/UploadStateUnknownError.h"
#include "core/storage/WrongRegionError.h"
#include "core/storage/XmlParseError.h"
#include "core/storage/XmlText.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <unordered_set>

namespace tarn {

namespace {

// The bucket summary line names at most this many buckets.
constexpr std::size_t kSummarisedBuckets = 20;
// The page size asked for when listing unfinished uploads.
constexpr int kUploadsPerPage = 1000;

// Whether a refused listing of `bucket` shows that the server found the bucket by the
// host name: the refusal names it, or it refuses the key (a key allowed to write but
// not to list) without naming another one. A server that reads the bucket from the
// path took the listing for one of itself and names no bucket, or another.
bool refusalShowsBucket(const S3Error& error, const BucketConfig& bucket) {
    const std::optional<int> status = error.statusCode();
    if (!status || *status < 400 || *status > 499) return false;
    if (const std::optional<std::string> named = XmlText::errorField(error.body(), "BucketName")) {
        return *named == bucket.bucketName;
    }
    return error.errorCode() == "AccessDenied";
}

std::string bucketSummary(const Url& endpoint, const std::vector<S3BucketInfo>& buckets) {
    std::string line = "listBuckets(" + endpoint.host().value_or(endpoint.absoluteString()) + ") → " +
                       std::to_string(buckets.size()) + " 个桶 [";
    for (std::size_t i = 0; i < buckets.size() && i < kSummarisedBuckets; ++i) {
        if (i > 0) line += ", ";
        const S3BucketInfo& bucket = buckets[i];
        line += bucket.name + "(" + std::to_string(bucket.totalBytes) + "B/" + std::to_string(bucket.totalFiles) +
                "f)";
    }
    if (buckets.size() > kSummarisedBuckets) line += " …";
    return line + "]";
}

// Whether a name of the page reads otherwise once URL-decoded: it holds an escape's
// "%" or a "+", which decoding makes a space.
bool mayReadOtherwiseDecoded(const S3Listing& page) {
    const auto escapes = [](const std::string& name) { return name.find_first_of("%+") != std::string::npos; };
    return std::any_of(page.objects.begin(), page.objects.end(),
                       [&](const ObjectItem& object) { return escapes(object.key); }) ||
           std::any_of(page.prefixes.begin(), page.prefixes.end(),
                       [&](const ObjectPrefix& folder) { return escapes(folder.prefix); }) ||
           (page.nextMarker && escapes(*page.nextMarker));
}

}  // namespace

std::vector<S3BucketInfo> S3Client::listBuckets(const Url& endpoint, const std::string& region,
                                                const S3Credentials& credentials, std::stop_token stop) {
    // The account's bucket list lives at the endpoint itself, not under a bucket.
    S3Request request;
    request.method = "GET";
    request.url = S3RequestBuilder::accountURL(endpoint);
    std::vector<S3BucketInfo> buckets;
    send(signedFor(std::move(request), endpoint, region, credentials), false, std::move(stop),
         [&buckets](const HttpResponse& response) { buckets = S3BucketListParser::parse(response.bodyText()); });
    if (isLogging()) log(bucketSummary(endpoint, buckets));
    return buckets;
}

S3Listing S3Client::listPage(const BucketConfig& bucket, const S3Credentials& credentials, const std::string& prefix,
                             const std::string& delimiter, const std::optional<std::string>& continuationToken,
                             std::stop_token stop) {
    return fetchListPage(bucket, credentials, prefix, delimiter, continuationToken, std::move(stop));
}

S3Listing S3Client::list(const BucketConfig& bucket, const S3Credentials& credentials, const std::string& prefix,
                         const std::string& delimiter, std::stop_token stop) {
    return allPages(bucket, credentials, prefix, delimiter, std::move(stop));
}

std::vector<ObjectItem> S3Client::listObjects(const BucketConfig& bucket, const S3Credentials& credentials,
                                              const std::string& prefix, std::stop_token stop) {
    return std::move(allPages(bucket, credentials, prefix, std::nullopt, std::move(stop)).objects);
}

MultipartUploadListing S3Client::listMultipartUploads(const BucketConfig& bucket, const S3Credentials& credentials,
                                                      const std::optional<std::string>& keyMarker,
                                                      const std::optional<std::string>& uploadIdMarker,
                                                      std::stop_token stop) {
    // Keys are asked for as they are stored. Asked for them URL-encoded, Ceph RGW
    // encodes them without saying so and a server that ignores the request sends them
    // as they are: the two cannot be told apart, and a key taken the wrong way is one
    // an abort does not reach. Only a page that XML cannot carry so (a key with a
    // control character) is asked for again, encoded.
    try {
        return fetchUploadsPage(bucket, credentials, keyMarker, uploadIdMarker, false, stop);
    } catch (const FaultyListingError& error) {
        if (error.fault() != FaultyListingError::Fault::nameNotEncoded) throw;
    } catch (const XmlParseError&) {
    }
    return fetchUploadsPage(bucket, credentials, keyMarker, uploadIdMarker, true, std::move(stop));
}

MultipartUploadListing S3Client::fetchUploadsPage(const BucketConfig& bucket, const S3Credentials& credentials,
                                                  const std::optional<std::string>& keyMarker,
                                                  const std::optional<std::string>& uploadIdMarker,
                                                  bool urlEncodedKeys, std::stop_token stop) {
    MultipartUploadListing listing;
    send(signedRequest("GET", S3RequestBuilder::listMultipartUploadsURL(bucket, keyMarker, uploadIdMarker,
                                                                         kUploadsPerPage, urlEncodedKeys),
                       bucket, credentials),
         true, std::move(stop), [&](const HttpResponse& response) {
             readBucketAnswer(bucket, [&] {
                 listing = S3MultipartUploadsParser::parse(response.bodyText(), urlEncodedKeys);
             });
         });
    return listing;
}

bool S3Client::isUploadListed(const std::string& key, const std::string& uploadId, const BucketConfig& bucket,
                              const S3Credentials& credentials, std::stop_token stop) {
    // A server can page without end, each page naming a place further on: the search
    // has a bound of pages and of time, past which the upload's state is unknown.
    const int maxPages = std::max(1, m_uploadSearchPages.load());
    const auto deadline = std::chrono::steady_clock::now() + m_uploadSearchTime.load();
    std::optional<std::string> keyMarker;
    std::optional<std::string> uploadIdMarker;
    // The upload ID markers given with the key marker of now: uploads of one key are
    // not in the order of their IDs, so only one given twice shows a round.
    std::unordered_set<std::string> markersOfKey;
    try {
        for (int pages = 1;; ++pages) {
            const MultipartUploadListing page =
                listMultipartUploads(bucket, credentials, keyMarker, uploadIdMarker, stop);
            // By its ID alone: a server that read the key otherwise than it listed it
            // lists the upload under the key it knows. Another key's upload of the
            // same ID keeps the abort from passing for done, never the other way.
            const auto named = [&uploadId](const MultipartUpload& upload) { return upload.uploadId == uploadId; };
            if (std::any_of(page.uploads.begin(), page.uploads.end(), named)) return true;
            if (!page.isTruncated) return false;
            if (!page.nextKeyMarker && !page.nextUploadIdMarker) {
                throw ListingPagingError(ListingPagingError::Reason::noContinuationToken);
            }
            std::string nextKey = page.nextKeyMarker.value_or("");
            std::string nextUploadId = page.nextUploadIdMarker.value_or("");
            if (keyMarker && nextKey < *keyMarker) throw ListingPagingError(ListingPagingError::Reason::pageRepeated);
            if (keyMarker != nextKey) markersOfKey.clear();
            if (!markersOfKey.insert(nextUploadId).second) {
                throw ListingPagingError(ListingPagingError::Reason::pageRepeated);
            }
            if (pages >= maxPages || std::chrono::steady_clock::now() >= deadline) {
                if (isLogging()) {
                    log("abortMultipartUpload(" + key + ") → 未完成上传列表在 " + std::to_string(pages) +
                        " 页内未列完，状态未知");
                }
                throw UploadStateUnknownError(key, uploadId);
            }
            keyMarker = std::move(nextKey);
            uploadIdMarker = std::move(nextUploadId);
        }
    } catch (const ListingPagingError&) {
        // A listing that cannot be gone through shows neither that it is there nor gone.
        throw UploadStateUnknownError(key, uploadId);
    }
}

S3Listing S3Client::fetchListPage(const BucketConfig& bucket, const S3Credentials& credentials,
                                  const std::string& prefix, const std::optional<std::string>& delimiter,
                                  const std::optional<std::string>& continuationToken, std::stop_token stop,
                                  std::optional<int> maxKeys) {
    S3Listing page;
    bool saidUrlEncoded = false;
    send(signedRequest("GET", S3RequestBuilder::listURL(bucket, prefix, delimiter, continuationToken, maxKeys), bucket,
                       credentials),
         true, stop, [&](const HttpResponse& response) {
             readBucketAnswer(bucket, [&] { page = S3ListParser::parse(response.bodyText(), saidUrlEncoded); });
         });
    // Asked for URL-encoded keys, a page that does not say it encoded them comes from
    // a server that ignored the request (keys as stored) or from one that encodes
    // without saying so: read the wrong way, "a%20b" and "a b" are each the other, and
    // a delete or a move acts on another object than the one listed. The two read
    // alike while no name holds an escape; otherwise the page is asked for again with
    // keys as stored, which neither server can mistake (a key XML cannot carry then
    // fails the listing rather than being read wrong).
    if (!saidUrlEncoded && mayReadOtherwiseDecoded(page)) {
        send(signedRequest("GET",
                           S3RequestBuilder::listURL(bucket, prefix, delimiter, continuationToken, maxKeys, false),
                           bucket, credentials),
             true, std::move(stop), [&](const HttpResponse& response) {
                 readBucketAnswer(bucket, [&] { page = S3ListParser::parse(response.bodyText()); });
             });
    }
    // A server that ignores the prefix would have a folder delete or move act on the
    // whole bucket.
    ListingScope::requireWithin(page, prefix);
    return page;
}

S3Listing S3Client::allPages(const BucketConfig& bucket, const S3Credentials& credentials, const std::string& prefix,
                             const std::optional<std::string>& delimiter, std::stop_token stop) {
    S3Listing all;
    const PageHandler gather = [&all](S3Listing& page) {
        all.objects.insert(all.objects.end(), std::make_move_iterator(page.objects.begin()),
                           std::make_move_iterator(page.objects.end()));
        all.prefixes.insert(all.prefixes.end(), std::make_move_iterator(page.prefixes.begin()),
                            std::make_move_iterator(page.prefixes.end()));
    };
    forEachPage(bucket, credentials, prefix, delimiter, gather, std::move(stop));
    return all;
}

void S3Client::forEachPage(const BucketConfig& bucket, const S3Credentials& credentials, const std::string& prefix,
                           const std::optional<std::string>& delimiter, const PageHandler& onPage,
                           std::stop_token stop) {
    std::optional<std::string> token;
    PagingGuard guard;
    do {
        S3Listing page = fetchListPage(bucket, credentials, prefix, delimiter, token, stop);
        // Judged before the handler may take the page's entries away, and told once
        // it has had them: ending with what was listed so far would have a folder
        // delete, move or total act on part of the folder as if it were all of it.
        std::exception_ptr cannotGoOn;
        try {
            token = guard.next(page);
        } catch (const ListingPagingError&) {
            cannotGoOn = std::current_exception();
        }
        onPage(page);
        if (cannotGoOn) std::rethrow_exception(cannotGoOn);
    } while (token);
}

void S3Client::readBucketAnswer(const BucketConfig& bucket, const std::function<void()>& read) {
    try {
        read();
    } catch (const PathStyleServerError&) {
        m_pathStyleServers.note(bucket, true);
        throw PathStyleServerError(PathStyleServers::serverOf(bucket));
    }
    m_pathStyleServers.note(bucket, false);
}

std::string S3Client::addressed(const BucketConfig& bucket, std::string url) const {
    m_pathStyleServers.refuseIfPathStyle(bucket);
    return url;
}

void S3Client::confirmAddressing(const BucketConfig& bucket, const S3Credentials& credentials,
                                 const std::stop_token& stop) {
    if (!m_pathStyleServers.isUntested(bucket)) return;
    try {
        // The bucket's own listing, or the server's list of buckets, is noted as it
        // is read.
        fetchListPage(bucket, credentials, "", std::nullopt, std::nullopt, stop, 1);
    } catch (const PathStyleServerError&) {
        throw;
    } catch (const CancelledError&) {
        throw;
    } catch (const TransportError&) {
        // No answer: the write would get none either.
        throw;
    } catch (const WrongRegionError&) {
        // Told where the bucket is, the user can act on that; the write would meet it.
        throw;
    } catch (const S3Error& error) {
        if (!refusalShowsBucket(error, bucket)) {
            throw AddressingUnsettledError(PathStyleServers::serverOf(bucket), std::current_exception());
        }
        m_pathStyleServers.noteUntold(bucket);
    } catch (const std::exception&) {
        // A page that is not a listing, nor the server's list of buckets, shows nothing.
        throw AddressingUnsettledError(PathStyleServers::serverOf(bucket), std::current_exception());
    }
}

}  // namespace tarn
