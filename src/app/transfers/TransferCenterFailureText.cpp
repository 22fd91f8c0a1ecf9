#include "app/transfers/TransferCenter.h"

#include "app/text/L10n.h"
#include "core/storage/AddressingUnsettledError.h"
#include "core/config/KeychainError.h"
#include "core/storage/ArchivedObjectError.h"
#include "core/storage/CancelledError.h"
#include "core/storage/ClockSkewError.h"
#include "core/storage/DecompressedDownloadError.h"
#include "core/storage/DeleteObjectsError.h"
#include "core/storage/DownloadOverrunError.h"
#include "core/storage/FaultyListingError.h"
#include "core/storage/FileChangedError.h"
#include "core/storage/FileTooLargeError.h"
#include "core/storage/IncompleteDownloadError.h"
#include "core/storage/ListingOutsidePrefixError.h"
#include "core/storage/ListingPagingError.h"
#include "core/storage/LogMasking.h"
#include "core/storage/PartStalledError.h"
#include "core/storage/PartUploadError.h"
#include "core/storage/PathStyleServerError.h"
#include "core/storage/RedirectRefusedError.h"
#include "core/storage/RefusedInputError.h"
#include "core/storage/ResponseTooLargeError.h"
#include "core/storage/S3Error.h"
#include "core/storage/TransportError.h"
#include "core/storage/UploadStateUnknownError.h"
#include "core/storage/UploadStillListedError.h"
#include "core/storage/WrongRegionError.h"
#include "core/text/ByteFormatter.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <curl/curl.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace tarn {

namespace {

// How much of an error body without a code a failure line shows.
constexpr int kBodyCharacters = 120;
// The keys a refused batch delete names: enough to recognise what went wrong.
constexpr qsizetype kNamedDeleteFailures = 3;

QString text(const char* key) { return L10n::t(QString::fromLatin1(key)); }
QString utf8(const std::string& value) { return QString::fromStdString(value); }
QString bytes(std::int64_t count) { return utf8(ByteFormatter::string(count)); }

// The first `count` characters as a reader counts them (a letter with its accents, an
// emoji), never a broken one.
QString firstCharacters(const QString& value, int count) {
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, value);
    int end = 0;
    for (int taken = 0; taken < count; ++taken) {
        const qsizetype next = boundaries.toNextBoundary();
        if (next < 0) return value;
        end = static_cast<int>(next);
    }
    return value.left(end);
}

// The body of a refused request as one short line: trimmed, its lines joined with
// single spaces.
QString bodyLine(const std::string& body) {
    QString value = utf8(body).trimmed();
    value.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = value.split(QRegularExpression(QStringLiteral("[\n\r\u2028\u2029]")));
    return firstCharacters(lines.join(QLatin1Char(' ')), kBodyCharacters);
}

// Markup's few named characters and numbered ones; a control character reads as a
// space.
QString decodedEntities(const QString& text) {
    static const QRegularExpression entity(QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z]{2,6});"));
    QString decoded;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator matches = entity.globalMatch(text); matches.hasNext();) {
        const QRegularExpressionMatch match = matches.next();
        decoded += QStringView(text).mid(from, match.capturedStart() - from);
        from = match.capturedEnd();
        const QString name = match.captured(1);
        char32_t code = 0;
        if (name.startsWith(QLatin1Char('#'))) {
            const bool hex = name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X'));
            code = name.mid(hex ? 2 : 1).toUInt(nullptr, hex ? 16 : 10);
        } else {
            static const QHash<QString, char32_t> named{{QStringLiteral("amp"), U'&'},  {QStringLiteral("lt"), U'<'},
                                                        {QStringLiteral("gt"), U'>'},   {QStringLiteral("quot"), U'"'},
                                                        {QStringLiteral("apos"), U'\''}, {QStringLiteral("nbsp"), U' '}};
            code = named.value(name, 0);
        }
        if (code == 0) {
            decoded += match.captured();
        } else if (code < 0x20 || code == 0x7F || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            decoded += QLatin1Char(' ');
        } else {
            decoded += QString::fromUcs4(&code, 1);
        }
    }
    decoded += QStringView(text).mid(from);
    return decoded;
}

// How much of a page is looked at for its title or first line: a proxy's error page
// says it within its first few lines.
constexpr qsizetype kPageCharacters = 64 * 1024;

// What a page of markup says of itself (a proxy's or a load balancer's error page,
// where the storage service would answer with its own error document): its title, or
// else the first line of its text, tags, scripts and styles left out. None for a body
// that is no markup. Shown as words, never as markup.
std::optional<QString> pageHeadline(const QString& body) {
    const QString page = body.trimmed().left(kPageCharacters);
    if (!page.startsWith(QLatin1Char('<'))) return std::nullopt;
    const auto options = QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption;
    static const QRegularExpression title(QStringLiteral("<title(?:\\s[^>]*)?>(.*?)</title\\s*>"), options);
    if (const QRegularExpressionMatch found = title.match(page); found.hasMatch()) {
        const QString text = decodedEntities(found.captured(1)).simplified();
        if (!text.isEmpty()) return firstCharacters(text, kBodyCharacters);
    }
    static const QRegularExpression hidden(
        QStringLiteral("<!--.*?-->|<(script|style|title|head)\\b[^>]*>.*?</\\1\\s*>|<![^>]*>|<\\?[^>]*>"), options);
    // A block ends a line; a tag within a line (bold, a link) does not.
    static const QRegularExpression block(
        QStringLiteral("</?(?:p|div|h[1-6]|br|hr|li|ul|ol|dl|dt|dd|tr|td|th|table|center|pre|blockquote|section|"
                       "article|header|footer|main|nav|body|html)\\b[^>]*>"),
        options);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>?"));
    QString text = page;
    text.replace(hidden, QStringLiteral("\n"));
    text.replace(block, QStringLiteral("\n"));
    text.remove(tag);
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\n\r\u2028\u2029]")))) {
        const QString words = decodedEntities(line).simplified();
        if (!words.isEmpty()) return firstCharacters(words, kBodyCharacters);
    }
    return QString();
}

QString requestFailedText(const S3Error& error) {
    const QString status = QString::number(error.statusCode().value_or(0));
    if (const std::optional<std::string> code = error.errorCode()) {
        return L10n::t(QStringLiteral("request_failed_detail"), status + QLatin1Char(' ') + utf8(*code),
                       utf8(error.errorMessage().value_or(std::string())));
    }
    const QString body = utf8(LogMasking::maskedBody(error.body()));
    return L10n::t(QStringLiteral("request_failed_detail"), status,
                   pageHeadline(body).value_or(bodyLine(body.toStdString())));
}

// What a libcurl failure means to the user; curl codes and the socket's errno stand
// where another platform has its own network error codes.
QString networkReason(const TransportError& error) {
    switch (error.curlCode()) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return text("net_dns_failed");
    case CURLE_COULDNT_CONNECT:
        // No route at all: the machine is not on a network.
        if (error.osErrno() == ENETUNREACH || error.osErrno() == EHOSTUNREACH) return text("net_offline");
        return text("net_cannot_connect");
    case CURLE_OPERATION_TIMEDOUT:
        return text("net_timed_out");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return text("net_connection_lost");
    default:
        return error.curlMessage().empty() ? QString::fromUtf8(curl_easy_strerror(static_cast<CURLcode>(error.curlCode())))
                                           : utf8(error.curlMessage());
    }
}

// How far this computer's clock is off the server's, in the user's words; a refusal
// of the time that shows no difference of a minute or more reads as any refusal.
QString clockText(const ClockSkewError& error) {
    if (error.isImplausible()) return text("clock_server_implausible");
    const auto minutes = std::chrono::round<std::chrono::minutes>(error.offset()).count();
    if (minutes == 0) return requestFailedText(error);
    // The server ahead is this computer behind.
    const char* key = minutes > 0 ? "clock_behind" : "clock_ahead";
    const qint64 shown = minutes > 0 ? minutes : -minutes;
    return L10n::t(L10n::countKey(QString::fromLatin1(key), shown), shown);
}

QString refusalText(const RefusedInputError& error) {
    const QString subject = utf8(error.subject());
    switch (error.reason()) {
    case RefusedInputError::Reason::emptyName: return text("refused_name_empty");
    case RefusedInputError::Reason::dotName: return L10n::t(QStringLiteral("refused_name_dots"), subject);
    case RefusedInputError::Reason::metadataName: return L10n::t(QStringLiteral("refused_metadata_name"), subject);
    case RefusedInputError::Reason::metadataValue: return L10n::t(QStringLiteral("refused_metadata_value"), subject);
    case RefusedInputError::Reason::metadataDuplicate:
        return L10n::t(QStringLiteral("refused_metadata_duplicate"), subject);
    case RefusedInputError::Reason::downloadName: return L10n::t(QStringLiteral("refused_download_name"), subject);
    case RefusedInputError::Reason::downloadLink: return L10n::t(QStringLiteral("refused_download_link"), subject);
    case RefusedInputError::Reason::downloadNotFolder:
        return L10n::t(QStringLiteral("refused_download_not_folder"), subject);
    case RefusedInputError::Reason::downloadFolderInTheWay:
        return L10n::t(QStringLiteral("refused_download_folder_in_way"), subject);
    }
    return utf8(error.what());
}

QString deleteFailureText(const DeleteObjectsError& error) {
    QStringList named;
    for (const DeleteFailure& failure : error.failures()) {
        if (named.size() == kNamedDeleteFailures) {
            named.back() += QStringLiteral(" …");
            break;
        }
        QString entry = utf8(failure.key);
        if (const auto& reason = failure.code ? failure.code : failure.message) entry += " (" + utf8(*reason) + ")";
        named.append(entry);
    }
    const auto refused = static_cast<qint64>(error.failures().size());
    return L10n::t(L10n::countKey(QStringLiteral("delete_objects_refused"), refused), refused,
                   static_cast<qint64>(error.requested()), named.join(QStringLiteral(", ")));
}

// The user's words for a local file or folder that could not be read or written,
// with its path, for the causes a user can act on; none for the rest, which keep the
// system's text.
std::optional<QString> localFileText(const std::filesystem::filesystem_error& error) {
    const QString path = QFile::decodeName(QByteArray::fromStdString(error.path1().native()));
    if (dynamic_cast<const FileChangedError*>(&error) != nullptr) {
        return L10n::t(QStringLiteral("local_file_changed"), path);
    }
    const std::error_category& category = error.code().category();
    if (category != std::generic_category() && category != std::system_category()) return std::nullopt;
    switch (error.code().value()) {
    case ENOSPC:
    case EDQUOT: return L10n::t(QStringLiteral("local_no_space"), path);
    case EACCES:
    case EPERM: return L10n::t(QStringLiteral("local_no_permission"), path);
    case ENOENT: return L10n::t(QStringLiteral("local_not_found"), path);
    case EROFS: return L10n::t(QStringLiteral("local_read_only"), path);
    default: return std::nullopt;
    }
}

// A file system or socket call's own text and the errno it stands for.
QString systemErrorText(const std::system_error& failure) {
    const std::error_category& category = failure.code().category();
    QString description = QString::fromUtf8(failure.what());
    if (category == std::generic_category() || category == std::system_category()) {
        description += QStringLiteral(" (errno %1)").arg(failure.code().value());
    }
    return description;
}

// The cause of an unreadable part: a local file error in the user's words, anything
// else in its own.
QString localCause(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::filesystem::filesystem_error& caught) {
        return localFileText(caught).value_or(QString::fromUtf8(caught.what()));
    } catch (const std::exception& caught) {
        return QString::fromUtf8(caught.what());
    } catch (...) {
        return text("unknown_error");
    }
}

}  // namespace

QString TransferCenter::describe(const std::exception_ptr& error) {
    if (!error) return text("unknown_error");
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
        // The user stopped it; nothing failed, least of all the network.
        return text("transfer_cancelled");
    } catch (const PartUploadError& failure) {
        if (failure.underlying() && failure.cause() == PartUploadError::Cause::transfer) {
            return L10n::t(L10n::countKey(QStringLiteral("upload_part_failed"), failure.attempts()),
                           failure.partNumber(), failure.attempts(),
                           describe(failure.underlying()));
        }
        if (failure.underlying() && failure.cause() == PartUploadError::Cause::localFile) {
            return L10n::t(QStringLiteral("upload_part_unreadable"), failure.partNumber(),
                           localCause(failure.underlying()));
        }
        return utf8(failure.errorDescription());
    } catch (const PartStalledError& stall) {
        return L10n::t(L10n::countKey(QStringLiteral("upload_part_stalled"), std::llround(stall.seconds())),
                       std::llround(stall.seconds()));
    } catch (const WrongRegionError& failure) {
        return L10n::t(QStringLiteral("bucket_wrong_region"), utf8(failure.bucketRegion()),
                       utf8(failure.signedRegion()), utf8(failure.bucketRegion()));
    } catch (const RedirectRefusedError& failure) {
        if (failure.location().empty()) return text("redirect_refused_unnamed");
        return L10n::t(QStringLiteral("redirect_refused"), utf8(failure.location()));
    } catch (const ClockSkewError& failure) {
        return clockText(failure);
    } catch (const S3Error& failure) {
        switch (failure.kind()) {
        case S3Error::Kind::requestFailed: return requestFailedText(failure);
        case S3Error::Kind::invalidURL: return text("s3_invalid_url");
        case S3Error::Kind::missingSecret: return text("s3_missing_secret");
        case S3Error::Kind::unexpectedResponse: return text("s3_unexpected_response");
        }
        return utf8(failure.errorDescription());
    } catch (const KeychainError& failure) {
        // The keyring's own words go to the debug log only.
        switch (failure.kind()) {
        case KeychainError::Kind::unavailable: return text("keyring_unavailable");
        case KeychainError::Kind::timedOut: return text("keyring_timed_out");
        case KeychainError::Kind::failed:
            // What the keyring said (the collection is locked, say) is what the user
            // can act on.
            return failure.storeMessage().empty()
                       ? text("keyring_failed")
                       : L10n::t(QStringLiteral("keyring_failed_detail"), utf8(failure.storeMessage()));
        case KeychainError::Kind::invalidSecret: return text("keyring_invalid_secret");
        }
        return utf8(failure.errorDescription());
    } catch (const TransportError& failure) {
        return networkReason(failure) + QStringLiteral(" (curl %1)").arg(failure.curlCode());
    } catch (const DeleteObjectsError& failure) {
        return deleteFailureText(failure);
    } catch (const FileTooLargeError& failure) {
        const char* key = failure.kind() == FileTooLargeError::Limit::singleRequest ? "file_too_large_single_request"
                                                                                   : "file_too_large";
        return L10n::t(QString::fromLatin1(key), bytes(failure.fileSize()), bytes(failure.limit()));
    } catch (const ListingOutsidePrefixError& failure) {
        return L10n::t(QStringLiteral("listing_outside_prefix"), utf8(failure.prefix()), utf8(failure.key()));
    } catch (const FaultyListingError& failure) {
        switch (failure.fault()) {
        case FaultyListingError::Fault::negativeSize:
            return L10n::t(QStringLiteral("listing_negative_size"), utf8(failure.name()));
        case FaultyListingError::Fault::folderNotBelow:
            return L10n::t(QStringLiteral("listing_folder_not_below"), utf8(failure.prefix()), utf8(failure.name()));
        case FaultyListingError::Fault::nameNotEncoded:
            return text("listing_name_not_encoded");
        }
        return utf8(failure.what());
    } catch (const ListingPagingError& failure) {
        switch (failure.reason()) {
        case ListingPagingError::Reason::noContinuationToken: return text("paging_no_token");
        case ListingPagingError::Reason::olderListingVersion: return text("paging_older_version");
        case ListingPagingError::Reason::pageRepeated: return text("paging_repeated");
        }
        return utf8(failure.what());
    } catch (const AddressingUnsettledError& failure) {
        return L10n::t(QStringLiteral("addressing_unsettled"), utf8(failure.server()), describe(failure.cause()));
    } catch (const PathStyleServerError& failure) {
        // An answer read without knowing its server leaves the name out.
        return L10n::t(QStringLiteral("path_style_server"), utf8(failure.server()))
            .replace(QStringLiteral("  "), QStringLiteral(" "));
    } catch (const DownloadOverrunError& failure) {
        return L10n::t(QStringLiteral("download_overrun"), utf8(failure.key()), bytes(failure.announced()));
    } catch (const IncompleteDownloadError& failure) {
        return L10n::t(QStringLiteral("download_incomplete"), utf8(failure.key()), bytes(failure.received()),
                       bytes(failure.announced()));
    } catch (const DecompressedDownloadError& failure) {
        return L10n::t(QStringLiteral("download_decompressed"), utf8(failure.key()), utf8(failure.encoding()),
                       bytes(failure.listed()));
    } catch (const ResponseTooLargeError& failure) {
        return L10n::t(QStringLiteral("response_too_large"), bytes(static_cast<std::int64_t>(failure.limit())));
    } catch (const RefusedInputError& refusal) {
        return refusalText(refusal);
    } catch (const UploadStillListedError& failure) {
        return L10n::t(QStringLiteral("abort_upload_still_listed"), utf8(failure.key()));
    } catch (const UploadStateUnknownError& failure) {
        return L10n::t(QStringLiteral("abort_upload_state_unknown"), utf8(failure.key()));
    } catch (const ArchivedObjectError& archived) {
        return L10n::t(QStringLiteral("archived_object_not_copied"), utf8(archived.key()),
                       utf8(archived.storageClass()));
    } catch (const std::filesystem::filesystem_error& failure) {
        return localFileText(failure).value_or(systemErrorText(failure));
    } catch (const std::system_error& failure) {
        return systemErrorText(failure);
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return text("unknown_error");
    }
}

QString TransferCenter::uploadFailureText(int failed, int itemCount, const std::optional<FailedItem>& first) {
    if (!first) return L10n::t(L10n::countKey(QStringLiteral("upload_failed_count"), failed), failed);
    if (itemCount == 1) return first->reason;
    return L10n::t(L10n::countKey(QStringLiteral("upload_failed_reason"), failed), failed, first->name, first->reason);
}

}  // namespace tarn
