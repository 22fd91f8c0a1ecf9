/*
 * Derives what the queue's views show for a task from its stored fields: the title in the current
 * language, a progress fraction, a failure reason without technical codes, and the row keys that
 * uploads and renames stand in for in the listing.
 */
#include "app/transfers/TransferTask.h"

#include "app/transfers/RenameRules.h"
#include "app/text/L10n.h"

#include <QRegularExpression>

#include <algorithm>

namespace tarn {

QString TransferTask::shownTitle() const
{
    return titleText ? titleText->text() : QString::fromStdString(title);
}

double TransferTask::fraction() const {
    // Bytes take precedence once counted; the clamp keeps an overshoot such as 150 of 100 bytes at
    // 1.
    if (bytesTotal > 0) return std::min(1.0, static_cast<double>(bytesDone) / static_cast<double>(bytesTotal));
    // Adds the share of the unit in flight: 2 of 4 done with the third half through gives (2 +
    // 0.5) / 4 = 0.625.
    if (unitsTotal > 0) return std::min(1.0, (unitsDone + currentUnitFraction) / unitsTotal);
    return 0;
}

QString TransferTask::failureReason() const {
    if (state != TransferState::failed && state != TransferState::cancelled) return {};
    if (!errorText || errorText->trimmed().isEmpty()) {
        return L10n::t(state == TransferState::cancelled ? QStringLiteral("transfer_cancelled")
                                                         : QStringLiteral("unknown_error"));
    }
    // Strips each " (curl 7)" or " (errno -13)" with its leading space; the pattern is compiled
    // once.
    static const QRegularExpression codes(QStringLiteral(" \\((?:curl|errno) -?\\d+\\)"));
    QString reason = *errorText;
    reason.remove(codes);
    return reason;
}

std::string TransferTask::placeholderKey() const { return "upload:" + id.toString(); }

std::optional<std::string> TransferTask::placeholderRealKey() const {
    if (const auto* upload = spec.upload()) {
        // A folder's prefix ends in "/", so "photos" under "a/" gives "a/photos/".
        if (isFolder) return upload->directory + title + "/";
        return succeededObjectKey ? *succeededObjectKey : upload->directory + title;
    }
    if (const auto* rename = spec.rename()) {
        return rename->isFolder ? RenameRules::folderPrefix(rename->destination) : rename->destination;
    }
    return std::nullopt;
}

std::optional<std::string> TransferTask::renameParentDirectory() const {
    const auto* rename = spec.rename();
    if (rename == nullptr) return std::nullopt;
    return std::string(renameParent(*rename));
}

std::string_view renameParent(const RenameSpec& rename) {
    std::string_view source = rename.source;
    // A folder "a/b/" is trimmed to "a/b" first so the slash found is its parent's, giving "a/";
    // "b/" has none and gives "".
    if (rename.isFolder && source.ends_with('/')) source.remove_suffix(1);
    const auto slash = source.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : source.substr(0, slash + 1);
}

}  // namespace tarn
