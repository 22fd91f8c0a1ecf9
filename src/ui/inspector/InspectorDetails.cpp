/*
 * Builds the lines of label, value and optional copy text that the details card shows: objectRows
 * for an object and folderRows for a folder prefix. Labels come translated from fixed keys, and
 * only the name line carries a copy text. Object lines take fetched details over the listing's
 * fields where both exist. They fall back to a content type inferred from the key and to a storage
 * class of "STANDARD". User metadata follows the fixed lines.
 */
#include "ui/inspector/InspectorDetails.h"

#include "app/text/L10n.h"
#include "core/preview/ObjectPreview.h"
#include "core/storage/UserMetadata.h"
#include "core/text/ByteFormatter.h"
#include "ui/views/DateText.h"

namespace tarn::InspectorDetails {

namespace {

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

}  // namespace

std::vector<DetailRow> objectRows(const ObjectItem& object, const std::optional<ObjectDetails>& details)
{
    std::vector<DetailRow> rows;
    // A line has no copy text unless one is passed.
    auto push = [&rows](const char* labelKey, QString value, std::optional<QString> copy = std::nullopt) {
        rows.push_back({L10n::t(QString::fromLatin1(labelKey)), std::move(value), std::move(copy)});
    };
    push("name", text(object.key), text(object.key));
    push("kind", L10n::t(QStringLiteral("object")));
    // Without details, or with details that hold no content type, the type is inferred from the
    // key.
    const std::optional<std::string> storedType = details ? details->contentType : std::nullopt;
    push("content_type", text(storedType ? *storedType : ObjectPreview::inferredContentType(object.key)));
    push("size", text(ByteFormatter::string(object.size)));
    push("storage_class", text(object.storageClass.value_or("STANDARD")));
    // No line when the modification time is unknown.
    if (object.lastModified) {
        push("modified", DateText::absolute(*object.lastModified));
    }
    // The fetched ETag wins when there is one, else the listing's; with neither, no ETag line is
    // shown.
    const std::optional<std::string> eTag = details && details->eTag ? details->eTag : object.eTag;
    if (eTag) {
        push("etag", text(*eTag));
    }
    if (details) {
        // A std::map: already in ascending order of its keys.
        // Values S3 keeps as encoded words ("=?UTF-8?B?...?=") are shown decoded, as
        // the metadata sheet shows them.
        for (const auto& [key, value] : details->metadata) {
            rows.push_back({text(key), text(UserMetadata::shownValue(value)), std::nullopt});
        }
    }
    return rows;
}

std::vector<DetailRow> folderRows(const ObjectPrefix& prefix)
{
    // A folder shows just its prefix, which can be copied, and its kind.
    return {{L10n::t(QStringLiteral("name")), text(prefix.prefix), text(prefix.prefix)},
            {L10n::t(QStringLiteral("kind")), L10n::t(QStringLiteral("folder")), std::nullopt}};
}

}  // namespace tarn::InspectorDetails
