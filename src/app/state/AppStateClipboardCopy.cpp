#include "app/state/AppState.h"

#include "app/state/UiServices.h"
#include "app/text/L10n.h"
#include "app/transfers/TransferCenter.h"
#include "core/config/KeychainError.h"
#include "core/storage/S3Error.h"
#include "core/text/ByteFormatter.h"
#include "core/values/SaturatingSum.h"

#include <QLoggingCategory>

#include <memory>

namespace tarn {

namespace {

Q_LOGGING_CATEGORY(clipboardLog, "tarn.clipboard")

struct CopySize {
    std::size_t objects = 0;
    std::int64_t bytes = 0;

    bool withinLimits() const {
        return objects <= AppState::clipboardCopyObjectLimit && bytes <= AppState::clipboardCopyByteLimit;
    }
};

// What a count of the folders found: their size so far, and why it ended early.
struct FolderCount {
    CopySize size;
    std::exception_ptr failure;
};

// Ends a count's walk once it has seen enough to ask.
struct LimitsPassed {};

// Whether the count could not even begin for want of the account's secret: then
// nothing of the copy could be downloaded either.
bool lacksSecret(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const KeychainError&) {
        return true;
    } catch (const S3Error& error) {
        return error.kind() == S3Error::Kind::missingSecret;
    } catch (...) {
    }
    return false;
}

}  // namespace

QCoro::Task<bool> AppState::confirmClipboardCopy(BucketConfig bucket, std::size_t objects, std::int64_t bytes,
                                                 std::vector<std::string> folderPrefixes) {
    const QPointer<AppState> self(this);
    FolderCount counted{{objects, bytes}, {}};
    if (counted.size.withinLimits() && !folderPrefixes.empty()) {
        // The count is for this bucket: once the user has left it, or the program is
        // closing, it is of no use and stops, also while the secret is still read.
        const auto leave = std::make_shared<std::stop_source>();
        const QMetaObject::Connection leaving =
            connect(this, &AppState::selectedBucketIDChanged, this, [this, leave, id = bucket.id] {
                if (m_selectedBucketID != id) leave->request_stop();
            });
        std::stop_callback closing(m_lifetimeStop.get_token(), [leave] { leave->request_stop(); });
        auto count = [&client = m_client, &store = m_secretStore, &bucket, &folderPrefixes, counted,
                      stop = leave->get_token()]() mutable {
            // No delimiter: each folder's whole tree, a page at a time, through the
            // walk that ends a listing whose continuation tokens come round again.
            const S3Client::PageHandler add = [&counted](S3Listing& page) {
                for (const ObjectItem& item : page.objects) {
                    if (item.key.ends_with('/')) continue;
                    ++counted.size.objects;
                    counted.size.bytes = saturatingSum(counted.size.bytes, item.size);
                }
                if (!counted.size.withinLimits()) throw LimitsPassed{};
            };
            try {
                const S3Credentials credentials = storedCredentials(store, bucket);
                for (const std::string& prefix : folderPrefixes) {
                    client.forEachPage(bucket, credentials, prefix, std::nullopt, add, stop);
                }
            } catch (const LimitsPassed&) {
            } catch (const std::exception& error) {
                // What was counted so far says nothing of the rest.
                qCDebug(clipboardLog) << "a folder count for the clipboard failed:" << error.what();
                counted.failure = std::current_exception();
            }
            return counted;
        };
        counted = co_await tarn::inBackground(m_folderWalks, count);
        if (!self) co_return false;
        disconnect(leaving);
        if (leave->stop_requested()) {
            // Told, unless the program is closing: the user pressed Copy and would
            // otherwise paste whatever the clipboard held before.
            if (!m_lifetimeStop.stop_requested()) {
                sendToast({L10n::t(QStringLiteral("copy_left_bucket")), ToastKind::info});
            }
            co_return false;
        }
    }

    if (counted.failure && lacksSecret(counted.failure)) {
        sendToast({L10n::t(QStringLiteral("copy_not_made"), TransferCenter::describe(counted.failure)),
                   ToastKind::error});
        co_return false;
    }
    if (!counted.failure && counted.size.withinLimits()) co_return true;

    UiServices::Alert alert;
    if (counted.failure) {
        // However large it is, a clipboard manager would download all of it at once.
        alert = UiServices::Alert(UiServices::Alert::Style::warning, L10n::t(QStringLiteral("copy_unknown_size_title")),
                                  L10n::t(QStringLiteral("copy_unknown_size_message"),
                                          TransferCenter::describe(counted.failure)),
                                  L10n::t(QStringLiteral("copy")), L10n::t(QStringLiteral("cancel")));
        alert.cancelIsDefault = true;
    } else {
        alert = UiServices::Alert(
            UiServices::Alert::Style::warning, L10n::t(QStringLiteral("copy_large_title")),
            L10n::t(QStringLiteral("copy_large_message"), static_cast<qint64>(clipboardCopyObjectLimit),
                    QString::fromStdString(ByteFormatter::string(clipboardCopyByteLimit))),
            L10n::t(QStringLiteral("copy")), L10n::t(QStringLiteral("cancel")));
    }
    QCoro::Task<bool> asking = ui().showAlert(alert);
    const bool confirmed = co_await asking;
    co_return self && confirmed;
}

}  // namespace tarn
