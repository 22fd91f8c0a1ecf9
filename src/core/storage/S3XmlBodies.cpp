/*
 * Builds the bodies of a quiet multi-object delete and of a multipart completion as strings,
 * escaping each key or ETag through appendEscaped. canCarry screens text before it may go into
 * such a body. xmlValue takes one element's raw text out of a reply by plain substring search.
 */
#include "core/storage/S3XmlBodies.h"

#include "core/text/Utf8.h"

#include <algorithm>

namespace tarn::S3XmlBodies {

namespace {

// Only "&", "<", ">" and carriage return are escaped, since element text needs no quote escaping
// and ETags keep their quotes. Other bytes are copied as they are, which is why keys go through
// canCarry first.
void appendEscaped(std::string& xml, std::string_view text) {
    for (const char c : text) {
        switch (c) {
        case '&':
            xml += "&amp;";
            break;
        case '<':
            xml += "&lt;";
            break;
        case '>':
            xml += "&gt;";
            break;
        // The server's XML reader turns a bare carriage return into a line feed,
        // which would name a different object.
        case '\r':
            xml += "&#13;";
            break;
        default:
            xml += c;
        }
    }
}

}  // namespace

std::string buildDeleteXML(const std::vector<std::string>& keys) {
    // In S3's multi-object delete, Quiet limits the reply to the keys that failed.
    std::string body = R"(<?xml version="1.0" encoding="UTF-8"?><Delete><Quiet>true</Quiet>)";
    for (const std::string& key : keys) {
        body += "<Object><Key>";
        appendEscaped(body, key);
        body += "</Key></Object>";
    }
    body += "</Delete>";
    return body;
}

bool canCarry(std::string_view text) {
    if (!Utf8::isValid(text)) return false;
    // The three-byte window catches the UTF-8 encodings of U+FFFE and U+FFFF. Near the end it
    // shrinks and simply fails to match.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') return false;
        const std::string_view rest = text.substr(i, 3);
        if (rest == "\xEF\xBF\xBE" || rest == "\xEF\xBF\xBF") return false;
    }
    return true;
}

std::string buildCompleteMultipartUploadXML(std::vector<UploadPart> parts) {
    // The stable sort keeps parts with the same number in their given order.
    std::stable_sort(parts.begin(), parts.end(),
                     [](const UploadPart& a, const UploadPart& b) { return a.number < b.number; });
    std::string body = "<CompleteMultipartUpload>";
    for (const UploadPart& part : parts) {
        body += "<Part><PartNumber>" + std::to_string(part.number) + "</PartNumber><ETag>";
        appendEscaped(body, part.etag);
        body += "</ETag></Part>";
    }
    body += "</CompleteMultipartUpload>";
    return body;
}

std::optional<std::string> xmlValue(std::string_view bytes, std::string_view tag) {
    if (!Utf8::isValid(bytes)) return std::nullopt;
    const std::string open = "<" + std::string(tag) + ">";
    const std::string close = "</" + std::string(tag) + ">";
    const std::size_t openPos = bytes.find(open);
    // Searched from the start, not after the opening tag: a closing tag that comes
    // first means the document is not the one expected.
    const std::size_t closePos = bytes.find(close);
    if (openPos == std::string_view::npos || closePos == std::string_view::npos) return std::nullopt;
    const std::size_t start = openPos + open.size();
    // A closing tag that starts before the opening tag's end gives nothing. For example,
    // "</a><a>x</a>" yields no value.
    if (closePos < start) return std::nullopt;
    return std::string(bytes.substr(start, closePos - start));
}

}  // namespace tarn::S3XmlBodies
