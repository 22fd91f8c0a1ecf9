#include "app/state/AppState.h"

#include "app/text/L10n.h"
#include "app/transfers/TransferCenter.h"
#include "core/storage/CancelledError.h"
#include "core/storage/ListingPagingError.h"
#include "core/storage/S3Error.h"
#include "core/storage/UploadStateUnknownError.h"

#include <algorithm>
#include <unordered_set>

namespace tarn {

void AppState::openMultipartUploads() {
    setSelectedUploadIDs({});
    setMultipartUploads({});
    setHasMoreUploads(false);
    setIsLoadingUploads(true);
    setShowingTempFiles(true);
    startDetached(loadMultipartUploads(true));
}

void AppState::reloadMultipartUploads() { startDetached(loadMultipartUploads(true)); }

void AppState::loadMoreMultipartUploads() {
    if (m_hasMoreUploads) startDetached(loadMultipartUploads(false));
}

QCoro::Task<> AppState::loadMultipartUploads(bool reset) {
    const std::optional<BucketConfig> bucket = selectedBucket();
    if (!bucket) {
        // The sheet must not wait for a page that never comes.
        if (reset) setIsLoadingUploads(false);
        co_return;
    }
    if (reset) {
        m_uploadsKeyMarker.reset();
        m_uploadsUploadIdMarker.reset();
        setHasMoreUploads(false);
    } else if (m_isLoadingUploads) {
        co_return;
    }
    setIsLoadingUploads(true);
    // A reload replaces the load before it: the older page is dropped whenever it comes.
    const int load = ++m_uploadsLoad;
    const std::optional<std::string> keyMarker = m_uploadsKeyMarker;
    const std::optional<std::string> uploadIdMarker = m_uploadsUploadIdMarker;

    const QPointer<AppState> self(this);
    auto list = [&client = m_client, &store = m_secretStore, &bucket, &keyMarker, &uploadIdMarker,
                 stop = m_multipartStop.get_token()] {
        return client.listMultipartUploads(*bucket, storedCredentials(store, *bucket), keyMarker, uploadIdMarker,
                                           stop);
    };
    std::optional<MultipartUploadListing> page;
    std::exception_ptr failure;
    try {
        MultipartUploadListing listed = co_await tarn::inBackground(m_multipartWork, list);
        page = std::move(listed);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || load != m_uploadsLoad) co_return;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const CancelledError&) {
        } catch (...) {
            sendToast({TransferCenter::describe(failure), ToastKind::error});
        }
        setHasMoreUploads(false);
        setIsLoadingUploads(false);
        co_return;
    }
    if (m_selectedBucketID != bucket->id) {
        setIsLoadingUploads(false);
        co_return;
    }
    const bool listedAny = !page->uploads.empty();
    bool bringsNothingNew = false;
    if (reset) {
        setMultipartUploads(std::move(page->uploads));
    } else {
        std::vector<MultipartUpload> uploads = m_multipartUploads;
        const std::size_t before = uploads.size();
        UploadSelection listed;
        for (const MultipartUpload& upload : uploads) listed.insert(UploadIdentity::of(upload));
        for (MultipartUpload& upload : page->uploads) {
            if (listed.insert(UploadIdentity::of(upload)).second) uploads.push_back(std::move(upload));
        }
        bringsNothingNew = listedAny && uploads.size() == before;
        setMultipartUploads(std::move(uploads));
    }
    m_uploadsKeyMarker = page->nextKeyMarker;
    m_uploadsUploadIdMarker = page->nextUploadIdMarker;
    setHasMoreUploads(false);
    if (page->isTruncated) {
        // A page that names no place to go on from, names the one it was asked from,
        // or brings only what is listed already would be asked for again and again.
        const bool markers = page->nextKeyMarker || page->nextUploadIdMarker;
        const bool sameMarkers = page->nextKeyMarker == keyMarker && page->nextUploadIdMarker == uploadIdMarker;
        if (!markers) {
            endUploadsPaging(ListingPagingError::Reason::noContinuationToken);
        } else if (sameMarkers || bringsNothingNew) {
            endUploadsPaging(ListingPagingError::Reason::pageRepeated);
        } else {
            setHasMoreUploads(true);
        }
    }
    setIsLoadingUploads(false);
}

void AppState::endUploadsPaging(ListingPagingError::Reason reason) {
    sendToast({L10n::t(L10n::countKey(QStringLiteral("uploads_incomplete"),
                                      static_cast<qint64>(m_multipartUploads.size())),
                       TransferCenter::describe(std::make_exception_ptr(ListingPagingError(reason))),
                       static_cast<qint64>(m_multipartUploads.size())),
               ToastKind::error});
}

void AppState::abortSelectedUploads() {
    std::vector<MultipartUpload> chosen;
    for (const MultipartUpload& upload : m_multipartUploads) {
        if (contains(m_selectedUploadIDs, upload)) chosen.push_back(upload);
    }
    abort(std::move(chosen));
}

void AppState::abort(std::vector<MultipartUpload> uploads) {
    const std::optional<BucketConfig> bucket = selectedBucket();
    if (!bucket || uploads.empty()) return;
    startDetached(abortUploads(*bucket, std::move(uploads), m_multipartStop.get_token()));
}

void AppState::stopMultipartWork() {
    // Work started from now on gets a token of its own.
    m_multipartStop.request_stop();
    m_multipartStop = std::stop_source();
}

QCoro::Task<> AppState::abortUploads(BucketConfig bucket, std::vector<MultipartUpload> uploads, std::stop_token stop) {
    const QPointer<AppState> self(this);
    UploadSelection aborted;
    std::exception_ptr failure;
    // The closure lives in run()'s frame for as long as the operation runs.
    std::function<QCoro::Task<>()> operation = [this, &bucket, &uploads, &stop, &aborted, &failure] {
        return abortEach(bucket, uploads, stop, &aborted, &failure);
    };
    const QString status = L10n::t(QStringLiteral("status_loading"));
    co_await run(status, std::move(operation));
    if (!self) co_return;

    // Only what the server dropped leaves the list and the selection: an upload whose
    // abort failed, or was stopped, or that was never tried, is still there to be
    // aborted again. Each by its key and ID: another key's upload of the same ID stays.
    std::vector<MultipartUpload> remaining;
    for (const MultipartUpload& upload : m_multipartUploads) {
        if (!contains(aborted, upload)) remaining.push_back(upload);
    }
    setMultipartUploads(std::move(remaining));
    UploadSelection selected = m_selectedUploadIDs;
    for (const UploadIdentity& upload : aborted) selected.erase(upload);
    setSelectedUploadIDs(std::move(selected));

    bool stopped = false;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const CancelledError&) {
            // The sheet was closed or the bucket left: nothing to tell.
            stopped = true;
        } catch (...) {
        }
    }
    if (failure && !stopped) sendToast({TransferCenter::describe(failure), ToastKind::error});
    recordHistory(L10n::t(QStringLiteral("abort_upload")),
                  L10n::t(L10n::countKey(QStringLiteral("abort_upload_count"), static_cast<qint64>(aborted.size())),
                          static_cast<qint64>(aborted.size())),
                  bucket.bucketName, !failure);
}

QCoro::Task<> AppState::abortEach(BucketConfig bucket, std::vector<MultipartUpload> uploads, std::stop_token stop,
                                  UploadSelection* aborted, std::exception_ptr* failure) {
    const QPointer<AppState> self(this);
    for (const MultipartUpload& upload : uploads) {
        if (stop.stop_requested()) {
            *failure = std::make_exception_ptr(CancelledError());
            co_return;
        }
        // On the sheet's lane: an abort whose check a server's listing keeps going
        // holds no thread that a listing of this or another bucket needs.
        auto drop = [&client = m_client, &store = m_secretStore, &bucket, &upload, &stop] {
            try {
                client.abortMultipartUpload(upload.key, upload.uploadId, bucket, storedCredentials(store, bucket),
                                            stop);
            } catch (const S3Error& error) {
                // An upload the server no longer knows has no parts left to drop.
                if (!error.isNoSuchUpload()) throw;
            }
        };
        try {
            co_await tarn::inBackground(m_multipartWork, drop);
        } catch (...) {
            // The first failure ends the walk; the uploads after it are not tried.
            *failure = std::current_exception();
        }
        if (!self || *failure) co_return;
        aborted->insert(UploadIdentity::of(upload));
        // A task that failed part-way would otherwise resume the upload just dropped.
        transfers().forgetUploadSession(bucket.id, upload.key, upload.uploadId);
    }
}

}  // namespace tarn
