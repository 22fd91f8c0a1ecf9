/*
 * Turns one page of unfinished multipart uploads into a MultipartUploadListing. S3Answer::read
 * checks the root and drives UploadsReader's callbacks. Each element's text gathers in m_text. The
 * fields of the current <Upload> wait in members until it closes. Paging elements outside an
 * upload set the listing directly. Decoding waits for takeListing, after the whole page, because
 * <EncodingType> may come last and the marker rule compares against the final key.
 */
#include "core/storage/S3MultipartUploadsParser.h"

#include "core/storage/S3Answer.h"
#include "core/storage/XmlEventReader.h"
#include "core/storage/XmlText.h"

namespace tarn::S3MultipartUploadsParser {

namespace {

// An empty marker element counts as no marker at all.
std::optional<std::string> nonEmpty(std::string_view value) {
    if (value.empty()) return std::nullopt;
    return std::string(value);
}

class UploadsReader final : public XmlEventReader {
public:
    explicit UploadsReader(bool urlEncodingAsked) : m_urlEncodingAsked(urlEncodingAsked) {}

    MultipartUploadListing takeListing() {
        // <EncodingType> may come before the uploads or after them.
        if (!m_urlEncoded && !m_urlEncodingAsked) return std::move(m_listing);
        std::optional<std::string>& marker = m_listing.nextKeyMarker;
        // Compared before decoding, while marker and key are still in the form sent. For example,
        // marker "a%20b" equal to the last key "a%20b" is decoded to "a b" with it, while marker
        // "x" stays "x" unless the page announced URL encoding.
        const bool markerIsLastKey =
            marker && !m_listing.uploads.empty() && *marker == m_listing.uploads.back().key;
        for (MultipartUpload& upload : m_listing.uploads) upload.key = XmlText::urlDecoded(upload.key);
        if (marker && (m_urlEncoded || markerIsLastKey)) marker = XmlText::urlDecoded(*marker);
        return std::move(m_listing);
    }

protected:
    void startElement(std::string_view name) override {
        m_text.clear();
        if (name == "Upload") {
            m_insideUpload = true;
            // Cleared so an <Upload> missing a field does not take the previous upload's value.
            m_key.reset();
            m_uploadId.reset();
            m_initiated.reset();
            m_storageClass.reset();
        }
    }

    void characters(std::string_view text) override { m_text.append(text); }

    void endElement(std::string_view name) override {
        const std::string_view value = XmlText::trimmed(m_text);
        // Keys and key markers are taken exactly as sent: a key may begin or end in
        // spaces, and a trimmed marker would page from the wrong place.
        if (m_insideUpload) {
            if (name == "Key") {
                m_key = m_text;
            } else if (name == "UploadId") {
                m_uploadId = value;
            } else if (name == "Initiated") {
                m_initiated = XmlText::date(value);
            } else if (name == "StorageClass") {
                m_storageClass = value;
            } else if (name == "Upload") {
                if (m_key && m_uploadId) {
                    m_listing.uploads.push_back(MultipartUpload{std::move(*m_key), std::move(*m_uploadId),
                                                                m_initiated, std::move(m_storageClass)});
                }
                m_insideUpload = false;
            }
        } else if (name == "IsTruncated") {
            m_listing.isTruncated = XmlText::boolean(value);
        } else if (name == "NextKeyMarker") {
            m_listing.nextKeyMarker = nonEmpty(m_text);
        } else if (name == "NextUploadIdMarker") {
            m_listing.nextUploadIdMarker = nonEmpty(value);
        } else if (name == "EncodingType") {
            m_urlEncoded = XmlText::isUrlEncoding(value);
        }
        m_text.clear();
    }

private:
    const bool m_urlEncodingAsked;
    MultipartUploadListing m_listing;
    std::string m_text;
    bool m_insideUpload = false;
    bool m_urlEncoded = false;
    std::optional<std::string> m_key;
    std::optional<std::string> m_uploadId;
    std::optional<TimePoint> m_initiated;
    std::optional<std::string> m_storageClass;
};

}  // namespace

MultipartUploadListing parse(std::string_view bytes, bool urlEncodingAsked) {
    UploadsReader reader(urlEncodingAsked);
    S3Answer::read(reader, bytes, "ListMultipartUploadsResult");
    return reader.takeListing();
}

}  // namespace tarn::S3MultipartUploadsParser
