#pragma once

#include "core/config/ConfigModels.h"
#include "core/storage/DeleteObjectsError.h"
#include "core/storage/DownloadTarget.h"
#include "core/storage/EndpointClocks.h"
#include "core/storage/HttpExchange.h"
#include "core/storage/LocalFile.h"
#include "core/storage/PartRetryPolicy.h"
#include "core/storage/PathStyleServers.h"
#include "core/storage/S3Request.h"
#include "core/storage/StorageModels.h"
#include "core/storage/UploadPart.h"
#include "core/storage/UploadStart.h"
#include "core/values/Url.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

class S3Error;

// The one storage client of the program. Every operation is a blocking call on the
// calling thread that returns its result or throws: S3Error (refused request, bad
// URL, unusable answer; WrongRegionError, RedirectRefusedError and ClockSkewError
// among them), XmlParseError (an answer that is not XML), ResponseTooLargeError (an
// XML answer over kMaxDocumentBytes), TransportError (no answer), PathStyleServerError
// (a server that reads the bucket from the path only), AddressingUnsettledError (a
// write not sent, as the server has not shown how it finds the bucket) or
// CancelledError (the stop token was triggered). Operations may run on many threads at once; the client keeps
// nothing between calls but the logger, the retry policy, each endpoint's clock and
// the servers that have shown they read the bucket from the path: once a bucket's
// listing has shown it, every other request to a bucket of that server throws
// PathStyleServerError before anything is sent, until a listing shows the bucket's
// own content again. Nothing is written to a bucket of a server reached by a host
// name before a listing has shown which it is: the first write asks with a listing
// of one key (see confirmAddressing).
//
// Every request but a part upload (which the multipart engine retries itself) goes
// through one transport, which judges each failure once: a passing one (an answer
// asking to slow down, a server error, a lost connection; see PartRetryPolicy) is
// tried again after the policy's back-off, or the wait the server asks for within
// the policy's bound, before it is thrown. Each attempt is signed afresh. A refusal
// of the request's time is answered by signing it once more on the server's clock,
// which is then kept for the endpoint, unless the server's time is further from this
// computer's than a clock can be (ClockSkewError::implausible). Redirects are never
// followed.
class S3Client {
public:
    // Receives one line of the request log at a time, from any thread, concurrently.
    using Logger = std::function<void(std::string_view line)>;

    S3Client();
    ~S3Client();
    S3Client(const S3Client&) = delete;
    S3Client& operator=(const S3Client&) = delete;

    // Sets, replaces or (with an empty function) removes the logger, also while
    // exchanges run: each line goes to the logger current when it is written.
    void setLogger(Logger logger);
    // The current logger; empty when there is none.
    Logger logger() const;

    // How requests are tried again; PartRetryPolicy's defaults until replaced. May be
    // replaced while exchanges run: each operation takes the policy current when it
    // starts. Its stall limit is the part uploads' alone.
    void setRetryPolicy(PartRetryPolicy policy);
    PartRetryPolicy retryPolicy() const;

    // How long a request may go without a byte either way before it is given up (a
    // part upload has its own limit, from the policy's stall limit): 60 s until set.
    // Tests of servers that keep an answer back set it shorter.
    void setIdleTimeout(std::chrono::seconds limit);

    // How far an abort answered "no such upload" looks through the listing of
    // unfinished uploads for it before it gives up and tells that the upload's state
    // is unknown (UploadStateUnknownError): a server can page that listing without end.
    // 100,000 uploads at the page size asked for.
    static constexpr int kUploadSearchPages = 100;
    static constexpr std::chrono::milliseconds kUploadSearchTime{20'000};
    struct UploadSearchBounds {
        int pages = kUploadSearchPages;
        std::chrono::milliseconds time = kUploadSearchTime;
    };
    void setUploadSearchBounds(UploadSearchBounds bounds);

    // The time now on `endpoint`'s clock, as far as it has told it: what links signed
    // for it (presigned URLs) are to be signed with.
    TimePoint serverTime(const Url& endpoint) const;

    // ---- Listings (S3ClientListing.cpp) ----

    // The buckets of the account at `endpoint`, with the totals of the maker's
    // service (0 and 0 elsewhere). An endpoint that is not an http or https URL with
    // a host throws S3Error::invalidURL before anything is sent.
    std::vector<S3BucketInfo> listBuckets(const Url& endpoint, const std::string& region,
                                          const S3Credentials& credentials, std::stop_token stop = {});
    // One page of objects and folders under `prefix`; an absent token asks for the
    // first page. A page that names a key or folder outside `prefix` throws
    // ListingOutsidePrefixError (so do list() and listObjects()).
    S3Listing listPage(const BucketConfig& bucket, const S3Credentials& credentials, const std::string& prefix,
                       const std::string& delimiter, const std::optional<std::string>& continuationToken,
                       std::stop_token stop = {});
    // Every page, objects and folders each in page order; never truncated. A listing
    // the server cannot be paged through (a truncated page without a continuation
    // token, a page or a token given again) throws ListingPagingError, as it cannot
    // be completed. Keys are asked for URL-encoded and come back decoded.
    S3Listing list(const BucketConfig& bucket, const S3Credentials& credentials, const std::string& prefix,
                   const std::string& delimiter, std::stop_token stop = {});
    // Every object under `prefix`, flat, in page order; fails as `list` does.
    std::vector<ObjectItem> listObjects(const BucketConfig& bucket, const S3Credentials& credentials,
                                        const std::string& prefix, std::stop_token stop = {});
    // Hands every page under `prefix` (with `delimiter`, or flat without one) to
    // `onPage` as it arrives and keeps none of them, so memory stays that of one page
    // however large the listing is. Fails as `list` does, once the page that shows
    // the listing cannot go on has been handed on. A stop ends it with CancelledError.
    using PageHandler = std::function<void(S3Listing& page)>;
    void forEachPage(const BucketConfig& bucket, const S3Credentials& credentials, const std::string& prefix,
                     const std::optional<std::string>& delimiter, const PageHandler& onPage,
                     std::stop_token stop = {});
    // One page of unfinished multipart uploads (at most 1,000), after the markers.
    MultipartUploadListing listMultipartUploads(const BucketConfig& bucket, const S3Credentials& credentials,
                                                const std::optional<std::string>& keyMarker,
                                                const std::optional<std::string>& uploadIdMarker,
                                                std::stop_token stop = {});

    // ---- Object operations ----

    // Progress as a fraction of the whole, 0 to 1 (a little above 1 only when a
    // server sends more than it announced). Called on the calling thread.
    using FractionProgress = std::function<void(double fraction)>;
    // Bytes of the object received into the file so far and the bytes expected (-1
    // when the server announced no length). Called on the calling thread.
    using ByteProgress = std::function<void(std::int64_t written, std::int64_t expected)>;

    // Single-request transfers (S3ClientTransfers.cpp). Downloads into files write
    // into a hidden temporary file beside the target, never hold the object in
    // memory, and replace the target only once every byte is on disk; a failed or
    // stopped download leaves an existing file untouched and no temporary file. A
    // download is whole only with exactly the length announced for it: the answer's
    // Content-Length, or else the object's listed size when it is known. A body that
    // ends short throws IncompleteDownloadError (a connection lost before a
    // Content-Length was fulfilled: TransportError); one whose size differs because
    // the server decompressed the stored object throws DecompressedDownloadError.

    // The most one upload request may carry.
    static constexpr std::int64_t kMaxUploadRequestSize = 5LL * 1024 * 1024 * 1024;

    // Stores the local file under `key` (the file's name when absent) with one PUT,
    // with the Content-Type of its extension. The file is read twice, a piece at a
    // time and never whole in memory: once for the signature's payload hash, then
    // while it goes out (see FileBody). Throws FileTooLargeError, before reading,
    // for a file above kMaxUploadRequestSize; a stop request is honoured while the
    // file is read and hashed. Progress is reported in steps of at least 0.02 and
    // ends with exactly 1. Returns the size of what was stored: the file as it was
    // when it was opened, which may not be what a look at it before found.
    std::int64_t upload(const LocalFile& file, const BucketConfig& bucket, const S3Credentials& credentials,
                        const std::optional<std::string>& key = std::nullopt, const FractionProgress& onProgress = {},
                        std::stop_token stop = {});
    // The whole object, in memory: for small objects only (it is not held to the
    // size limit of XML answers).
    std::vector<std::uint8_t> downloadData(const std::string& key, const BucketConfig& bucket,
                                           const S3Credentials& credentials, std::stop_token stop = {});
    // Saves the object as `fileName` inside `folder` (both created when missing) and
    // returns the file's path. `fileName` may be a "/"-separated path below the
    // folder, so a folder's objects keep their layout; when absent it is the key's
    // last piece. Names that would leave the folder ("..", absolute paths, a piece
    // that is a symbolic link) or that are too long to be saved are refused with
    // std::invalid_argument before anything is sent (a link planted while the
    // object arrives is refused then). Progress is reported in steps of at least
    // 0.01 and ends with 1. A body longer than its Content-Length throws
    // DownloadOverrunError.
    std::filesystem::path downloadObject(const std::string& key, const BucketConfig& bucket,
                                         const S3Credentials& credentials, const std::filesystem::path& folder,
                                         const std::optional<std::string>& fileName = std::nullopt,
                                         const FractionProgress& onProgress = {}, std::stop_token stop = {});
    // The same for a listed object, which is no longer than its listing said: an
    // answer that announces more, or a body that goes on past it, throws
    // DownloadOverrunError at once and leaves nothing behind.
    std::filesystem::path downloadObject(const ObjectItem& object, const BucketConfig& bucket,
                                         const S3Credentials& credentials, const std::filesystem::path& folder,
                                         const std::optional<std::string>& fileName = std::nullopt,
                                         const FractionProgress& onProgress = {}, std::stop_token stop = {});
    // Saves the object at `target`, creating its folder once the server has agreed
    // to send the object. Progress is reported for every piece written.
    void downloadToFile(const std::string& key, const std::filesystem::path& target, const BucketConfig& bucket,
                        const S3Credentials& credentials, const ByteProgress& onProgress = {},
                        std::stop_token stop = {});
    // The same for a place below a chosen folder (DownloadTarget::inFolder): the
    // folders below it are created without following links, and a piece that is a
    // link is refused with std::invalid_argument, before the request when it is
    // there already.
    void downloadToFile(const std::string& key, const DownloadTarget& target, const BucketConfig& bucket,
                        const S3Credentials& credentials, const ByteProgress& onProgress = {},
                        std::stop_token stop = {});
    // The same for a listed object, held to its listed size as downloadObject() holds it.
    void downloadToFile(const ObjectItem& object, const DownloadTarget& target, const BucketConfig& bucket,
                        const S3Credentials& credentials, const ByteProgress& onProgress = {},
                        std::stop_token stop = {});

    // Object head and writes (S3ClientObjects.cpp).

    // The object's stored headers and user metadata, read by a GET of its first
    // byte; size and date stay those of the listed item, its storage class too unless
    // the head names one.
    ObjectDetails details(const ObjectItem& item, const BucketConfig& bucket, const S3Credentials& credentials,
                          std::stop_token stop = {});
    // Writes the empty marker of the folder `name` inside `parentPrefix`. Throws
    // std::invalid_argument for a name that is empty or holds a "." or ".." piece.
    void createFolder(const std::string& name, const std::string& parentPrefix, const BucketConfig& bucket,
                      const S3Credentials& credentials, std::stop_token stop = {});
    // Writes an empty folder marker at exactly `key` (a key ending in "/").
    void putDirectoryMarker(const std::string& key, const BucketConfig& bucket, const S3Credentials& credentials,
                            std::stop_token stop = {});
    // What the head of an object (a HEAD request) tells of it.
    struct ObjectHead {
        std::optional<std::int64_t> size;      // "Content-Length"
        std::optional<std::string> eTag;       // "ETag", as sent, quotes included
        std::optional<TimePoint> lastModified;  // "Last-Modified"
    };
    // The head of the object at `key`; none when the server has no such object (404).
    std::optional<ObjectHead> objectHead(const std::string& key, const BucketConfig& bucket,
                                         const S3Credentials& credentials, std::stop_token stop = {});
    // The storage class the object's head names; none where it names none (S3 names
    // STANDARD so).
    std::optional<std::string> storageClass(const std::string& key, const BucketConfig& bucket,
                                            const S3Credentials& credentials, std::stop_token stop = {});
    // Moves an object inside the bucket. The maker's service moves it itself;
    // elsewhere it is copied, in its own storage class, and the source deleted only
    // once the copy succeeded. A stop request holds back neither once the copy has
    // been asked for: a copy cut off on its way may have been made, and the object
    // would stay twice. An archived object that the server will not copy throws
    // ArchivedObjectError and stays where it is. Moving an object onto its own key
    // changes nothing.
    void moveObject(const std::string& from, const std::string& to, const BucketConfig& bucket,
                    const S3Credentials& credentials, std::stop_token stop = {});
    // The same for a listed object: its listed storage class is the copy's, without
    // asking the server (a listing that names no class: as above).
    void moveObject(const ObjectItem& from, const std::string& to, const BucketConfig& bucket,
                    const S3Credentials& credentials, std::stop_token stop = {});
    void deleteObject(const std::string& key, const BucketConfig& bucket, const S3Credentials& credentials,
                      std::stop_token stop = {});
    // Deletes in batches of 1,000, one after the other. A refused batch ends the
    // operation with its error (earlier batches stay deleted), except on a server
    // that has no batch delete (501 NotImplemented): there, and for keys that no XML
    // document can carry (control characters), each key goes with its own DELETE.
    // Keys that the server reports as not deleted do not stop the later ones; once
    // all have been sent they are thrown as DeleteObjectsError.
    void deleteObjects(const std::vector<std::string>& keys, const BucketConfig& bucket,
                       const S3Credentials& credentials, std::stop_token stop = {});
    // Replaces the object's user metadata with `metadata` (names without the
    // "x-amz-meta-" prefix) and its content type with `contentType` when given.
    // The object's other stored headers (Content-Type when none is given,
    // Cache-Control, Content-Disposition, Content-Encoding, Content-Language,
    // Expires) and its storage class are read first and kept, and so are the entries
    // the caller left as they were read (see UserMetadata::toSend), byte for byte.
    // Metadata that cannot be sent as it stands is refused with
    // std::invalid_argument before anything is written (a name before anything is
    // sent); an archived object the server will not copy throws ArchivedObjectError.
    void updateMetadata(const std::string& key, const std::map<std::string, std::string>& metadata,
                        const std::optional<std::string>& contentType, const BucketConfig& bucket,
                        const S3Credentials& credentials, std::stop_token stop = {});

    // ---- Multipart operations ----

    // Defined in S3ClientMultipart.cpp.

    // The answer to one part upload, whatever its status.
    struct PartResponse {
        int statusCode = 0;
        std::optional<std::string> requestID;   // "x-amz-request-id"
        std::optional<std::string> retryAfter;  // "Retry-After", raw text
        std::optional<std::string> etag;        // "ETag" of a 2xx answer; absent for any other
        // Empty for a 2xx answer; otherwise the first 4096 bytes of the body as text,
        // ill-formed UTF-8 shown as U+FFFD.
        std::string body;

        bool operator==(const PartResponse&) const = default;
    };
    // Receives the total of part bytes sent so far, about fifty times per part and
    // always once the whole part is out.
    using PartProgress = std::function<void(std::int64_t sent)>;

    // Starts a multipart upload and returns its upload ID.
    std::string createMultipartUpload(const std::string& key, const BucketConfig& bucket,
                                      const S3Credentials& credentials, const std::optional<std::string>& contentType,
                                      std::stop_token stop = {});
    struct BegunUpload {
        std::string uploadId;
        // When it began. Its time on the server is the answer's "Date" where that lies
        // within kSignatureWindow of the clock the request was signed on: a server
        // that took the signature had a time near it, and a date further off (1970, a
        // year away) is no clock's.
        UploadStart start;
    };
    // The same, with when the upload began: what tells whether an object found at its
    // key once the upload is gone is what it made (MultipartCompletion::confirm).
    BegunUpload beginMultipartUpload(const std::string& key, const BucketConfig& bucket,
                                     const S3Credentials& credentials, const std::optional<std::string>& contentType,
                                     std::stop_token stop = {});
    // How far from a request's time a server takes its signature.
    static constexpr std::chrono::minutes kSignatureWindow{15};
    // Sends part `partNumber` (from 1). Not logged: the multipart engine writes its own
    // lines. Any HTTP status is an answer, not an error. The transport reads the
    // part's bytes straight from `data`, which must not change before the call
    // returns. Throws PartStalledError when the count of bytes sent stands still for
    // `stallTimeout` (the wait for the answer included), TransportError when no answer
    // came, CancelledError on a stop request, S3Error::invalidURL.
    PartResponse uploadPart(const std::string& key, const std::string& uploadId, int partNumber,
                            std::span<const std::uint8_t> data, const BucketConfig& bucket,
                            const S3Credentials& credentials, std::chrono::duration<double> stallTimeout,
                            const PartProgress& onProgress, std::stop_token stop = {});
    // The same for a part whose bytes are read as they go out, a piece at a time, so
    // that no part is held in memory whole: `body` gives them (from the start again
    // for a resend) and `sha256Hex` is their SHA-256, taken beforehand for the
    // signature. What `body` throws ends the exchange and passes through.
    PartResponse uploadPart(const std::string& key, const std::string& uploadId, int partNumber, BodySource body,
                            const std::string& sha256Hex, const BucketConfig& bucket,
                            const S3Credentials& credentials, std::chrono::duration<double> stallTimeout,
                            const PartProgress& onProgress, std::stop_token stop = {});
    // Joins the parts, given in any order, into the object. A 200 answer counts only
    // with the completion's result document: one that carries an error document (the
    // server can fail after it has begun to answer) throws S3Error::requestFailed
    // with that document's code and message, anything else unexpectedResponse. What
    // an answer that never came, or an upload the server no longer knows, means is
    // for MultipartCompletion to find out.

    void completeMultipartUpload(const std::string& key, const std::string& uploadId, std::vector<UploadPart> parts,
                                 const BucketConfig& bucket, const S3Credentials& credentials,
                                 std::stop_token stop = {});
    // Whether the server still has the unfinished upload (it may have been aborted
    // or completed meanwhile, by this program or another). Any other failure of the
    // question is thrown.
    bool multipartUploadExists(const std::string& key, const std::string& uploadId, const BucketConfig& bucket,
                               const S3Credentials& credentials, std::stop_token stop = {});
    // Drops an unfinished upload and the parts stored for it. An upload the server
    // no longer knows throws S3Error (isNoSuchUpload), once the listing of unfinished
    // uploads shows it is gone; while the listing still holds its ID,
    // UploadStillListedError; when the listing cannot be gone through within its
    // bounds (UploadSearchBounds), UploadStateUnknownError.
    void abortMultipartUpload(const std::string& key, const std::string& uploadId, const BucketConfig& bucket,
                              const S3Credentials& credentials, std::stop_token stop = {});

private:
    // ---- Requests, transport and request log (S3Client.cpp) ----

    // A request with what signed it, so that the transport can sign it again for
    // each further attempt: with a fresh time, and on the endpoint's clock.
    struct Outgoing {
        S3Request request;
        std::string region;
        S3Credentials credentials;
        // The endpoint's clock (EndpointClocks::keyOf).
        std::string clock;
    };
    // A request to the bucket, signed on its endpoint's clock with its region; see
    // S3RequestBuilder::request.
    Outgoing signedRequest(std::string method, std::string url, const BucketConfig& bucket,
                           const S3Credentials& credentials, std::vector<std::uint8_t> body = {},
                           const std::optional<std::string>& contentType = std::nullopt,
                           const std::vector<HttpHeader>& headers = {}) const;
    // Signs `request` for `endpoint`'s clock; `payloadHash` for a body sent from
    // elsewhere (BodySource), else the hash of the request's own body.
    Outgoing signedFor(S3Request request, const Url& endpoint, std::string region, const S3Credentials& credentials,
                       const std::optional<std::string>& payloadHash = std::nullopt) const;
    static std::string_view asText(std::span<const std::uint8_t> bytes);

    // Runs one exchange of the request as it stands; HttpExchange::perform with
    // options of the caller's choosing, for example.
    using Perform = std::function<HttpResponse(const S3Request& request)>;

    // When a request may be sent again after a passing failure.
    enum class Retry {
        // Sending it twice does what sending it once does: whatever the failure.
        idempotent,
        // Sending it twice would do it twice (start a second upload, move twice):
        // only when the server said it was too busy to act (429, 503).
        whenThrottled,
    };
    struct TransportOptions {
        // Whether the success line counts the body's bytes; whether a successful
        // textual body is logged.
        bool countsBytes = true;
        bool logsBody = true;
        Retry retry = Retry::idempotent;
        // Ends the wait between attempts.
        std::stop_token stop;
        // Reads a success answer; an S3Error it throws (an error document that came
        // with a success status) is judged like a refusal, anything else passes
        // through at once.
        std::function<void(const HttpResponse& response)> accept;
        // Asked before an attempt that failed without an answer is repeated: false
        // when what the attempt did cannot be undone (a body partly delivered).
        std::function<bool()> mayRepeat;
    };

    // Logs the request, runs `perform`, logs the answer and returns the body of a
    // 2xx answer. Any other status throws S3Error::requestFailed; errors of
    // `perform` pass through unchanged. `logsBody`: whether a successful textual
    // body is logged. Passing failures are retried (see the class comment).
    std::vector<std::uint8_t> send(Outgoing request, bool logsBody, const Perform& perform,
                                   std::stop_token stop);
    // The most of an answer that is read into memory as a document: a page of 1,000
    // keys is about 1 MB, and servers that ignore paging send more in one answer.
    static constexpr std::size_t kMaxDocumentBytes = 64 * 1024 * 1024;

    // The same over a plain exchange of the request and its body, whose answer (an
    // XML document, or nothing) may be at most kMaxDocumentBytes long.
    std::vector<std::uint8_t> send(Outgoing request, bool logsBody, std::stop_token stop = {});
    // The same, handing each success answer to `read` (see TransportOptions::accept).
    void send(Outgoing request, bool logsBody, std::stop_token stop,
              const std::function<void(const HttpResponse& response)>& read);
    // The same, returning the answer's status and headers; the success line has no
    // byte count, and a textual body is always logged. The body is dropped.
    HttpResponse sendReturningResponse(Outgoing request, std::stop_token stop = {});
    HttpResponse sendReturningResponse(Outgoing request, const Perform& perform, std::stop_token stop);
    static Perform plainExchange(std::stop_token stop, std::optional<std::size_t> maxBodyBytes = kMaxDocumentBytes);

    // Writes one line through the current logger, if any.
    void log(std::string_view line) const;
    // Whether a logger is set; lines that take work to build are built only then.
    bool isLogging() const;
    void logBody(std::span<const std::uint8_t> body, const std::string* contentType) const;
    void logFailedRequest(const S3Request& request) const;
    // A body as the log shows it: the echoes of a signature masked, cut at 4096 bytes.
    static std::string truncatedBody(std::span<const std::uint8_t> body);
    // Every attempt of a request, until one succeeds or a failure is final.
    HttpResponse transport(Outgoing request, const Perform& perform, const TransportOptions& options);
    // One attempt: logs the request and the answer, and returns the answer whatever
    // its status. Errors of `perform` pass through; an answer without a status throws
    // S3Error::unexpectedResponse.
    HttpResponse exchange(const S3Request& request, const Perform& perform, bool countsBytes, bool logsBody);
    // The error a refused answer stands for: `error` (its requestFailed), or the kinds
    // of it that name a region, a redirect or the clock.
    std::exception_ptr refusal(S3Error error, const HttpResponse& response, const Outgoing& request) const;
    // Learns the endpoint's clock from an answer that refused the request's time and
    // signs the request again on it; false when the answer tells no time. A time no
    // clock can be off by (EndpointClocks::learn) is not taken: `refused` is thrown as
    // ClockSkewError::implausible.
    bool resignOnServerClock(Outgoing& request, const HttpResponse& response, const S3Error& refused);

    // ---- Listing helpers (S3ClientListing.cpp) ----

    S3Listing fetchListPage(const BucketConfig& bucket, const S3Credentials& credentials, const std::string& prefix,
                            const std::optional<std::string>& delimiter,
                            const std::optional<std::string>& continuationToken, std::stop_token stop,
                            std::optional<int> maxKeys = std::nullopt);
    S3Listing allPages(const BucketConfig& bucket, const S3Credentials& credentials, const std::string& prefix,
                       const std::optional<std::string>& delimiter, std::stop_token stop);
    // One page of unfinished uploads, their keys asked for URL-encoded or as stored.
    MultipartUploadListing fetchUploadsPage(const BucketConfig& bucket, const S3Credentials& credentials,
                                            const std::optional<std::string>& keyMarker,
                                            const std::optional<std::string>& uploadIdMarker, bool urlEncodedKeys,
                                            std::stop_token stop);
    // Whether the bucket's unfinished uploads, all pages of them, hold an upload of
    // `uploadId` (under `key` or any other). Throws UploadStateUnknownError (of `key`)
    // when the listing cannot be gone through, or not within the search bounds.
    bool isUploadListed(const std::string& key, const std::string& uploadId, const BucketConfig& bucket,
                        const S3Credentials& credentials, std::stop_token stop);

    // Runs `read`, the reading of the answer to a listing of `bucket`, and notes what
    // it showed of how the server finds the bucket of a request.
    void readBucketAnswer(const BucketConfig& bucket, const std::function<void()>& read);
    // `url`, a request for `bucket` other than a listing, unless the bucket's server
    // has shown it would take it for another bucket (PathStyleServerError).
    std::string addressed(const BucketConfig& bucket, std::string url) const;
    // Before anything is written to `bucket`: when its server is reached by a host
    // name that no listing has shown it reads (PathStyleServers::isUntested), a listing
    // of at most one key asks, so that a server that reads the bucket from the path
    // only gets no write meant for another bucket (PathStyleServerError). Only an
    // answer that shows how the server finds the bucket settles it: the bucket's
    // listing, the server's list of buckets, or a refusal that names this bucket or,
    // refusing the key (AccessDenied: a key that may write but not list), names none;
    // the write then goes ahead as it would have. Anything else (a server too busy
    // after the retries, a server error, a page that is neither) leaves it unsettled:
    // AddressingUnsettledError, and nothing is written. No answer throws as it came.
    void confirmAddressing(const BucketConfig& bucket, const S3Credentials& credentials, const std::stop_token& stop);

    // ---- Object operation helpers ----

    // The URL of one object; an empty key, which would name the bucket itself, is
    // refused with std::invalid_argument.
    std::string singleObjectURL(const BucketConfig& bucket, const std::string& key) const;

    std::filesystem::path downloadObject(const std::string& key, std::optional<std::int64_t> listedSize,
                                         const BucketConfig& bucket, const S3Credentials& credentials,
                                         const std::filesystem::path& folder,
                                         const std::optional<std::string>& fileName,
                                         const FractionProgress& onProgress, std::stop_token stop);
    // Streams a GET of the object `key` into a staged file at `target` (its folder
    // created when the answer is a success); `onBytes` sees each piece once it is
    // written. The body may hold no more than `listedSize` (when known) and the
    // answer's Content-Length: beyond either it throws DownloadOverrunError. It must
    // hold exactly the Content-Length, or, without one, the listed size (see the
    // single-request transfers above).
    void streamToFile(Outgoing request, const std::string& key, std::optional<std::int64_t> listedSize,
                      const DownloadTarget& target, const ByteProgress& onBytes, std::stop_token stop);
    // Deletes each key with its own request; a key the server refuses is added to
    // `failures`, one it does not have counts as deleted.
    void deleteEach(const std::vector<std::string>& keys, const BucketConfig& bucket,
                    const S3Credentials& credentials, std::vector<DeleteFailure>& failures,
                    const std::stop_token& stop);
    // Copies `from` onto `to` with the extra headers; `move` asks the maker's
    // service to move instead. A success status fails unless its body is the copy's
    // result document (see S3Error::fromResultDocument).
    void copyObject(const std::string& from, const std::string& to, const BucketConfig& bucket,
                    const S3Credentials& credentials, bool move, const std::vector<HttpHeader>& headers,
                    std::stop_token stop);

    std::atomic<std::shared_ptr<const Logger>> m_logger;
    std::atomic<std::shared_ptr<const PartRetryPolicy>> m_retryPolicy;
    std::atomic<std::chrono::seconds> m_idleTimeout{S3Request().idleTimeout};
    std::atomic<int> m_uploadSearchPages{kUploadSearchPages};
    std::atomic<std::chrono::milliseconds> m_uploadSearchTime{kUploadSearchTime};
    EndpointClocks m_clocks;
    PathStyleServers m_pathStyleServers;
};

}  // namespace tarn
