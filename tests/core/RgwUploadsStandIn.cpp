/*
 * Answers multipart-upload requests the way an RGW bucket does, over a loopback HTTP server, for
 * tests. It lists uploads page by page with key and upload-id markers, answers a part listing for
 * a known upload, and deletes an upload on DELETE. The server calls answer and listing while a
 * test may call uploads or refuseAborts, so every read or change of the upload list and of the
 * refusal flag holds m_mutex. Uploads stay sorted by key, which the markers rely on.
 */
#include "RgwUploadsStandIn.h"

#include "core/storage/XmlText.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace tarn::test {

namespace {

// Every byte but the unreserved ones as %XX, as RGW writes a key it was asked to encode.
std::string percentEncoded(const std::string& text) {
    std::string encoded;
    for (const unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            encoded += static_cast<char>(c);
        } else {
            char escape[4];
            // escape holds "%", two hex digits and the closing NUL, so 4 bytes is exact. A byte
            // 0xC3 goes out as %C3, while "/" stays as it is.
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            encoded += escape;
        }
    }
    return encoded;
}

// XML's escapes alone: a control character goes out as it is, which XML cannot carry.
std::string xmlEscaped(const std::string& text) {
    std::string escaped;
    // Only "&" and "<" are replaced; ">" and quotes pass through as they are.
    for (const char c : text) {
        if (c == '&') {
            escaped += "&amp;";
        } else if (c == '<') {
            escaped += "&lt;";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// The value of `name` in a query, decoded; absent when the query has none.
std::optional<std::string> queryValue(const std::string& query, const std::string& name) {
    std::size_t start = 0;
    // The loop runs while start <= size, so the empty item after a final "&" is still checked, and
    // an empty query yields one empty item that matches no name. A bare name such as "uploads" has
    // no "=" and yields an engaged empty string, which callers test only for presence. The first
    // matching item wins, and only its value is decoded.
    while (start <= query.size()) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string item = query.substr(start, end - start);
        const std::size_t equals = item.find('=');
        if (item.substr(0, equals) == name) {
            return equals == std::string::npos ? std::string() : XmlText::urlDecoded(item.substr(equals + 1));
        }
        start = end + 1;
    }
    return std::nullopt;
}

ScriptedAnswer xmlAnswer(int status, const std::string& body) {
    return LoopbackHttpServer::answer(status, {{"Content-Type", "application/xml"}}, body);
}

}  // namespace

RgwUploadsStandIn::RgwUploadsStandIn(std::vector<Upload> uploads, std::size_t pageSize)
    : m_uploads(std::move(uploads)), m_pageSize(pageSize),
      m_server([this](const RecordedRequest& request) { return answer(request); }) {
    // The stable sort keeps uploads of one key in the order given, so an upload-id marker always
    // leads to the same next entry.
    std::stable_sort(m_uploads.begin(), m_uploads.end(),
                     [](const Upload& a, const Upload& b) { return a.key < b.key; });
}

std::vector<RgwUploadsStandIn::Upload> RgwUploadsStandIn::uploads() const {
    const std::lock_guard lock(m_mutex);
    return m_uploads;
}

void RgwUploadsStandIn::refuseAborts() {
    const std::lock_guard lock(m_mutex);
    m_refusesAborts = true;
}

ScriptedAnswer RgwUploadsStandIn::answer(const RecordedRequest& request) {
    const std::size_t mark = request.target.find('?');
    const std::string path = request.target.substr(0, mark);
    const std::string query = mark == std::string::npos ? "" : request.target.substr(mark + 1);
    // "/BUCKET/KEY", path-style
    const std::size_t keyStart = path.find('/', 1);
    const std::string key = keyStart == std::string::npos ? "" : XmlText::urlDecoded(path.substr(keyStart + 1));
    const std::optional<std::string> uploadId = queryValue(query, "uploadId");

    // The target is parsed before the lock is taken; everything that reads or changes m_uploads
    // runs under it.
    const std::lock_guard lock(m_mutex);
    // A GET carrying "uploads" is a listing and is answered before any uploadId check.
    if (request.method == "GET" && queryValue(query, "uploads")) return xmlAnswer(200, listing(query));
    const auto named = std::find(m_uploads.begin(), m_uploads.end(), Upload{key, uploadId.value_or("")});
    // A known upload answers with no parts and IsTruncated false; an unknown one gets 404
    // NoSuchKey.
    if (request.method == "GET" && uploadId) {
        if (named == m_uploads.end()) {
            return xmlAnswer(404, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>NoSuchKey</Code>"
                                  "<Message></Message></Error>");
        }
        return xmlAnswer(200, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListPartsResult><UploadId>" + *uploadId +
                                  "</UploadId><IsTruncated>false</IsTruncated></ListPartsResult>");
    }
    if (request.method == "DELETE" && uploadId) {
        // After refuseAborts, every abort gets 404 NoSuchUpload and nothing is removed. Otherwise
        // a known upload is erased and answered with 204.
        if (named == m_uploads.end() || m_refusesAborts) {
            return xmlAnswer(404, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>NoSuchUpload</Code>"
                                  "<Message></Message></Error>");
        }
        m_uploads.erase(named);
        return LoopbackHttpServer::answer(204, {}, "");
    }
    return xmlAnswer(405, "<Error><Code>MethodNotAllowed</Code></Error>");
}

std::string RgwUploadsStandIn::listing(const std::string& query) const {
    const bool encoded = queryValue(query, "encoding-type") == "url";
    const std::string keyMarker = queryValue(query, "key-marker").value_or("");
    const std::string idMarker = queryValue(query, "upload-id-marker").value_or("");
    auto from = m_uploads.begin();
    // With (a,1), (a,2), (b,3) stored, markers "a" and "1" start the page at (a,2). Marker "a"
    // alone starts it at (b,3), the first key above the marker, and an unknown upload id falls
    // back to that same rule.
    if (!keyMarker.empty()) {
        from = std::find_if(m_uploads.begin(), m_uploads.end(), [&](const Upload& upload) {
            return upload.key > keyMarker;
        });
        const auto same = std::find(m_uploads.begin(), m_uploads.end(), Upload{keyMarker, idMarker});
        if (!idMarker.empty() && same != m_uploads.end()) from = same + 1;
    }
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListMultipartUploadsResult><Bucket>media</Bucket>";
    std::size_t listed = 0;
    const Upload* last = nullptr;
    for (auto upload = from; upload != m_uploads.end() && listed < m_pageSize; ++upload, ++listed) {
        // As stored, a key goes out with XML's escapes alone, control characters and all.
        xml += "<Upload><Key>" + (encoded ? percentEncoded(upload->key) : xmlEscaped(upload->key)) +
               "</Key><UploadId>" + upload->uploadId +
               "</UploadId><Initiated>2024-05-01T00:00:00.000Z</Initiated><StorageClass>STANDARD</StorageClass>"
               "</Upload>";
        last = &*upload;
    }
    // Truncated means the loop stopped at m_pageSize before the end. With a page size of 0 nothing
    // is listed and no next markers are written, and the page reads as truncated unless the
    // markers were already past every upload.
    const bool truncated = from + static_cast<std::ptrdiff_t>(listed) != m_uploads.end();
    xml += std::string("<IsTruncated>") + (truncated ? "true" : "false") + "</IsTruncated>";
    if (last != nullptr) {
        // The next key marker gets XML escapes whether or not encoding-type=url was asked.
        xml += "<NextKeyMarker>" + xmlEscaped(last->key) + "</NextKeyMarker><NextUploadIdMarker>" +
               last->uploadId + "</NextUploadIdMarker>";
    }
    return xml + "</ListMultipartUploadsResult>";
}

}  // namespace tarn::test
