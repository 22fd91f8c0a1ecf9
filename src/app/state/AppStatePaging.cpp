#include "app/state/AppState.h"

#include "app/text/L10n.h"
#include "app/transfers/TransferCenter.h"
#include "core/storage/CancelledError.h"
#include "core/storage/ListingPagingError.h"
#include "core/storage/MakerService.h"
#include "core/storage/TransportError.h"

#include <QLoggingCategory>

#include <algorithm>

namespace tarn {

namespace {

Q_LOGGING_CATEGORY(pagingLog, "tarn.paging")

// The pause before a further page that got no answer is asked for again, and how
// often it is: a server that stays silent ends the paging after a few tries, as one
// that refuses ends it at once, rather than being asked for as long as the folder is open.
constexpr std::chrono::seconds pageRetryPause{2};
constexpr int pageRetries = 3;

// Whether a further page that failed may come if asked for again: it got no answer.
// Whatever the server answered (a refusal, a page the client refuses, a page that
// cannot be paged on from) it would answer again, and a secret that is missing or a
// keyring that cannot be read stays so until the user sees to it.
bool gotNoAnswer(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const TransportError&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

QCoro::Task<> AppState::run(QString status, std::function<QCoro::Task<>()> operation) {
    const QPointer<AppState> self(this);
    ++m_runningOperations;
    setIsLoading(true);
    setStatusText(std::move(status));
    std::exception_ptr failure;
    try {
        co_await operation();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const CancelledError&) {
            // Stopped on purpose: nothing to tell.
        } catch (...) {
            // In the user's words, as the transfer queue tells its failures; the
            // error's own text goes to the debug log.
            sendFailureToast("operation", failure);
        }
    }
    // Ready as soon as any operation ends, even while others still run.
    setStatusText(L10n::t(QStringLiteral("status_ready")));
    --m_runningOperations;
    setIsLoading(m_runningOperations > 0);
}

void AppState::cancelLoadMore() {
    m_loadMoreStop.request_stop();
    setIsLoadingMore(false);
}

void AppState::loadMoreObjects() {
    if (!m_hasMoreObjects || m_isLoadingMore) return;
    std::optional<BucketConfig> bucket = selectedBucket();
    if (!bucket) return;
    std::string listPrefix = effectivePrefix(m_currentPrefix);
    setIsLoadingMore(true);
    m_loadMoreStop.request_stop();
    m_loadMoreStop = std::stop_source();
    if (!m_pagingSecret || m_pagingSecret->generation != m_listingGeneration || m_pagingSecret->bucketID != bucket->id) {
        m_pagingSecret = std::make_shared<PagingSecret>(PagingSecret{m_listingGeneration, bucket->id, std::nullopt});
    }
    startDetached(loadNextPage(std::move(*bucket), std::move(listPrefix), m_nextPageToken, listingBasis(),
                               m_pagingSecret, m_loadMoreStop.get_token()));
}

ListingBasis AppState::listingBasis() const {
    return {m_listingGeneration, m_objects, m_prefixes.snapshot(), m_objectIndex, m_prefixIndex};
}

QCoro::Task<> AppState::loadNextPage(BucketConfig bucket, std::string listPrefix, std::optional<std::string> token,
                                     ListingBasis basis, std::shared_ptr<PagingSecret> secret, std::stop_token stop) {
    const QPointer<AppState> self(this);
    // The page is sorted out against the listing where it is fetched: what is new in
    // it, and the indexes with it, come back ready.
    auto fetch = [&client = m_client, &store = m_secretStore, &listFurther = m_listFurtherPage, &bucket, &listPrefix,
                  &token, &basis, &secret, stop] {
        if (listFurther) return ListingPage::further(listFurther(stop), basis);
        if (!secret->credentials) secret->credentials = storedCredentials(store, bucket);
        return ListingPage::further(client.listPage(bucket, *secret->credentials, listPrefix, "/", token, stop), basis);
    };
    for (int retries = 0; !stop.stop_requested(); ++retries) {
        std::exception_ptr failure;
        try {
            ListingPage page = co_await tarn::inBackground(m_furtherPages, fetch);
            if (!self || stop.stop_requested()) co_return;
            appendPage(page);
            // What is left of the page (its token, its last key, emptied containers, the
            // indexes it replaced) was made on the lane and goes there too, with the
            // basis's holds, one of which may be the last on a table the new index no
            // longer shares. Freed here, a large block waits for the lane's allocator
            // lock while the lane works; small ones join this thread's cache of free
            // blocks, and one of them reused here later goes back through that lock. The
            // basis's own arrays were made here, and are freed here, for the same reason
            // the other way round.
            auto discard = [&page, &basis] {
                const ListingPage gone = std::move(page);
                basis.letGoOfShared();
            };
            co_await tarn::inBackground(m_furtherPages, discard);
        } catch (const CancelledError&) {
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) break;
        if (!self || stop.stop_requested()) co_return;
        // The secret may be what failed (changed in the keyring meanwhile): read again.
        secret = std::make_shared<PagingSecret>(PagingSecret{secret->generation, secret->bucketID, std::nullopt});
        if (m_pagingSecret && m_pagingSecret->generation == secret->generation) m_pagingSecret = secret;
        // Asking again would get the same answer, or none again: the folder stays as
        // far as it was listed, and says so.
        if (!gotNoAnswer(failure) || retries == pageRetries) {
            endPagingIncomplete(failure);
            break;
        }
        qCDebug(pagingLog) << "a further page failed, retrying:" << TransferCenter::describe(failure);
        co_await stoppableSleep(pageRetryPause, stop);
        if (!self) co_return;
    }
    // A load that was cancelled leaves the flag to whoever cancelled it: a newer
    // load may already have raised it again.
    if (self && !stop.stop_requested()) setIsLoadingMore(false);
}

void AppState::appendPage(S3Listing page) {
    ListingPage further = ListingPage::further(std::move(page), listingBasis());
    appendPage(further);
}

void AppState::appendPage(ListingPage& page) {
    // Pages can repeat what an earlier one listed (objects written meanwhile): the
    // page holds only what the listing did not, found without a scan of the folder.
    if (page.generation != m_listingGeneration) return;  // a page of a listing replaced since
    if (page.objectsBefore != m_objects.size() || page.prefixesBefore != m_prefixes.size()) {
        // Sorted out against fewer entries than are shown now: again, against these.
        page = ListingPage::further(std::move(page), listingBasis());
    }
    // The indexes replaced stay in the page, for its caller to let go of where they
    // were made: a table the new index no longer shares is freed with them.
    m_objects.append(std::move(page.objects));
    std::swap(m_objectIndex, page.objectIndex);
    emit objectsChanged();
    for (ObjectPrefix& prefix : page.prefixes) m_prefixes.push_back(std::move(prefix));
    std::swap(m_prefixIndex, page.prefixIndex);
    emit prefixesChanged();
    settlePaging(page.continuation);
}

void AppState::settlePaging(const PagingGuard::Continuation& page) {
    try {
        m_nextPageToken = m_pagingGuard.next(page);
        setHasMoreObjects(m_nextPageToken.has_value());
    } catch (const ListingPagingError&) {
        endPagingIncomplete(std::current_exception());
    }
}

void AppState::endPagingIncomplete(const std::exception_ptr& error) {
    m_nextPageToken.reset();
    setHasMoreObjects(false);
    const auto shown = static_cast<qint64>(m_objects.size() + m_prefixes.size());
    const QString text = L10n::t(L10n::countKey(QStringLiteral("listing_incomplete"), shown),
                                 reportFailure("loadMoreObjects", error), shown);
    // Kept where the folder is shown, not only in a toast that goes by: a folder
    // listed in part must not pass for the whole of it.
    setListingFailure(text);
    sendToast({text, ToastKind::error});
}

bool AppState::hasServiceUsage(const BucketConfig& bucket) { return MakerService::isStorageEndpoint(bucket.endpoint); }

void AppState::loadBucketUsage(const BucketConfig& bucket) {
    if (const auto cached = m_bucketUsageCache.find(bucket.id); cached != m_bucketUsageCache.end()) {
        setBucketUsage(cached->second);
        if (m_usageBucketID != bucket.id) setUsageCount(UsageCount::none);
        return;
    }
    if (hasServiceUsage(bucket)) {
        setBucketUsage(std::nullopt);
        setUsageCount(UsageCount::none);
        return;
    }
    // A count under way began after the bucket's last change (every change starts a
    // count of its own): it gives the current figures, and starting again would only
    // list the whole bucket twice.
    if (m_usageBucketID == bucket.id) return;
    startUsageCount(bucket);
}

void AppState::recountBucketUsage(const Uuid& bucketID) {
    const std::vector<BucketConfig> buckets = allBuckets();
    const auto bucket = std::find_if(buckets.begin(), buckets.end(),
                                     [&](const BucketConfig& candidate) { return candidate.id == bucketID; });
    // The maker's service keeps its own totals, which the bucket sync brings.
    if (bucket == buckets.end() || hasServiceUsage(*bucket)) return;
    if (m_bucketUsageCache.erase(bucketID) > 0) emit bucketUsageCacheChanged();
    // Another bucket is counted when it is shown again. The line keeps the old figures
    // until the new count is in.
    if (m_selectedBucketID == bucketID) startUsageCount(*bucket);
}

void AppState::startUsageCount(const BucketConfig& bucket) {
    // A count under way may have counted pages from before a change: it publishes nothing.
    m_usageStop.request_stop();
    m_usageStop = std::stop_source();
    m_usageBucketID = bucket.id;
    if (m_selectedBucketID == bucket.id) setUsageCount(UsageCount::counting);
    startDetached(countBucketUsage(bucket, m_usageStop.get_token()));
}

QCoro::Task<> AppState::countBucketUsage(BucketConfig bucket, std::stop_token stop) {
    const QPointer<AppState> self(this);
    // Every object of the bucket, counted page by page where it is listed: nothing of a
    // page is kept, and only the two figures come back to the main thread.
    auto count = [&client = m_client, &store = m_secretStore, &bucket, stop]() -> std::optional<BucketUsage> {
        BucketUsage usage;
        const S3Client::PageHandler add = [&usage](S3Listing& page) { usage.add(page.objects); };
        try {
            client.forEachPage(bucket, storedCredentials(store, bucket), {}, std::nullopt, add, stop);
        } catch (const std::exception& error) {
            // Usage is a nicety: a failed count (no secret, a listing that never ends)
            // leaves the figures as they were, and the line says it could not count.
            qCDebug(pagingLog) << "the usage count failed:" << error.what();
            return std::nullopt;
        }
        return usage;
    };
    const std::optional<BucketUsage> usage = co_await inBackground(count);
    if (!self || stop.stop_requested()) co_return;
    m_usageBucketID.reset();
    if (m_selectedBucketID != bucket.id) co_return;
    if (!usage) {
        setUsageCount(UsageCount::failed);
        co_return;
    }
    setBucketUsage(usage);
    setUsageCount(UsageCount::none);
    m_bucketUsageCache[bucket.id] = *usage;
    emit bucketUsageCacheChanged();
}

}  // namespace tarn
