/*
 * Turns one page of a bucket listing into an S3Listing. S3Answer::read checks the root and drives
 * ListReader's startElement, characters and endElement callbacks. Each element's text gathers in
 * m_text and is used at its end tag. The fields of the current <Contents> or <CommonPrefixes> wait
 * in members until that entry closes, and are then appended as one item. Top-level elements set
 * the paging fields directly. URL-decoding waits for takeListing, which must be called once, after
 * the whole page is read.
 */
#include "core/storage/S3ListParser.h"

#include "core/storage/FaultyListingError.h"
#include "core/storage/S3Answer.h"
#include "core/storage/XmlEventReader.h"
#include "core/storage/XmlText.h"

namespace tarn::S3ListParser {

namespace {

class ListReader final : public XmlEventReader {
public:
    ListReader() { m_text.reserve(1024); }

    bool saidUrlEncoded() const { return m_urlEncoded; }

    // Leaves m_listing moved-from, so it gives a usable result only on its first call.
    S3Listing takeListing() {
        // Servers write <EncodingType> before the keys or after them: the keys are
        // decoded once the whole page is read.
        if (m_urlEncoded) {
            for (ObjectItem& item : m_listing.objects) item.key = XmlText::urlDecoded(item.key);
            for (ObjectPrefix& folder : m_listing.prefixes) folder.prefix = XmlText::urlDecoded(folder.prefix);
            // Only the next marker is decoded; nextContinuationToken stays as sent.
            if (m_listing.nextMarker) m_listing.nextMarker = XmlText::urlDecoded(*m_listing.nextMarker);
        }
        return std::move(m_listing);
    }

protected:
    void startElement(std::string_view name) override {
        // Drops the white space between tags, so a parent's text never carries over into its first
        // child's value.
        m_text.clear();
        if (name == "Contents") {
            m_insideContents = true;
            // Each entry starts from nothing, so a <Contents> without <Size> or <ETag> does not
            // inherit the previous entry's values.
            m_key.reset();
            m_size = 0;
            m_lastModified.reset();
            m_storageClass.reset();
            m_eTag.reset();
        } else if (name == "CommonPrefixes") {
            m_insideCommonPrefix = true;
            m_prefix.reset();
        }
    }

    void characters(std::string_view text) override { m_text.append(text); }

    void endElement(std::string_view name) override {
        // The trimmed value serves sizes, dates, classes and flags; keys, prefixes and the next
        // marker use the raw m_text.
        const std::string_view value = XmlText::trimmed(m_text);
        // Checked before the top level, so a <Prefix> inside <CommonPrefixes> becomes a folder,
        // while the page's own <Prefix> reaches handleTopLevel and is ignored.
        if (m_insideCommonPrefix) {
            // Keys and prefixes are taken exactly as sent: a key may begin or end in
            // spaces, and a trimmed one would name another object.
            if (name == "Prefix") {
                m_prefix = m_text;
            } else if (name == "CommonPrefixes") {
                if (m_prefix) m_listing.prefixes.push_back(ObjectPrefix{std::move(*m_prefix)});
                m_insideCommonPrefix = false;
            }
        } else if (m_insideContents) {
            if (name == "Key") {
                m_key = m_text;
            } else if (name == "Size") {
                m_size = XmlText::integer(value);
            } else if (name == "LastModified") {
                m_lastModified = XmlText::date(value);
            } else if (name == "StorageClass") {
                m_storageClass = value;
            } else if (name == "ETag") {
                // Strips surrounding quotes only. For "\"abc\"", first is 1 and the last non-quote
                // is 3, giving "abc". A value made only of quotes becomes empty.
                const std::size_t first = value.find_first_not_of('"');
                m_eTag = first == std::string_view::npos ? std::string_view()
                                                         : value.substr(first, value.find_last_not_of('"') - first + 1);
            } else if (name == "Contents") {
                // Tolerant of a size it cannot read (0), but not of one that reads as
                // less than nothing.
                if (m_size < 0) {
                    // The key is empty in the error when the entry has not yet shown a <Key>.
                    throw FaultyListingError(FaultyListingError::Fault::negativeSize, {}, m_key.value_or(std::string()));
                }
                // An entry without <Key> is dropped silently.
                if (m_key) {
                    m_listing.objects.push_back(ObjectItem{std::move(*m_key), m_size, m_lastModified,
                                                           std::move(m_storageClass), std::move(m_eTag)});
                }
                m_insideContents = false;
            }
        } else {
            handleTopLevel(name, value);
        }
        m_text.clear();
    }

private:
    void handleTopLevel(std::string_view name, std::string_view value) {
        if (name == "IsTruncated") {
            m_listing.isTruncated = XmlText::boolean(value);
        } else if (name == "NextContinuationToken") {
            m_listing.nextContinuationToken = value;
        } else if (name == "NextMarker") {
            m_listing.nextMarker = m_text;
            // A <Marker> or <NextMarker> at the top level is taken as the first listing version's
            // paging.
            m_listing.isFirstListingVersion = true;
        } else if (name == "Marker") {
            m_listing.isFirstListingVersion = true;
        } else if (name == "EncodingType") {
            // When <EncodingType> appears more than once, the last one decides.
            m_urlEncoded = XmlText::isUrlEncoding(value);
        }
    }

    S3Listing m_listing;
    std::string m_text;
    std::optional<std::string> m_key;
    std::optional<std::string> m_prefix;
    std::int64_t m_size = 0;
    std::optional<TimePoint> m_lastModified;
    std::optional<std::string> m_storageClass;
    std::optional<std::string> m_eTag;
    bool m_insideContents = false;
    bool m_insideCommonPrefix = false;
    bool m_urlEncoded = false;
};

}  // namespace

S3Listing parse(std::string_view bytes) {
    bool saidUrlEncoded = false;
    // Discards the flag for callers that only need the listing.
    return parse(bytes, saidUrlEncoded);
}

S3Listing parse(std::string_view bytes, bool& saidUrlEncoded) {
    ListReader reader;
    // The first and the second listing version share their root.
    S3Answer::read(reader, bytes, "ListBucketResult");
    saidUrlEncoded = reader.saidUrlEncoded();
    return reader.takeListing();
}

}  // namespace tarn::S3ListParser
