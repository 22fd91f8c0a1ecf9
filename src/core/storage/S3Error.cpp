#include "core/storage/S3Error.h"

#include "core/storage/LogMasking.h"
#include "core/storage/S3Answer.h"
#include "core/storage/XmlParseError.h"
#include "core/storage/XmlText.h"
#include "core/text/ByteFormatter.h"
#include "core/text/Utf8.h"

#include <cstdint>
#include <string_view>

namespace tarn {

namespace {

// The bytes without a UTF-8 sequence that their end cuts short.
std::string_view withoutCutSequence(std::string_view bytes) {
    for (std::size_t back = 1; back <= 4 && back <= bytes.size(); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((byte & 0xC0) == 0x80) continue;  // inside a sequence: look for its lead byte
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? bytes.substr(0, bytes.size() - back) : bytes;
    }
    return bytes;
}

}  // namespace

S3Error::S3Error(Kind kind, int statusCode, std::string body)
    : m_kind(kind), m_statusCode(statusCode), m_body(std::move(body)) {
    switch (m_kind) {
    case Kind::invalidURL:
        m_description = "Invalid endpoint URL.";
        break;
    case Kind::missingSecret:
        m_description = "Missing access secret.";
        break;
    case Kind::unexpectedResponse:
        m_description = "Unexpected storage response.";
        break;
    case Kind::requestFailed:
        m_description = "Storage request failed (" + std::to_string(m_statusCode);
        if (const auto code = errorCode()) {
            m_description += " " + *code + "). " + errorMessage().value_or("");
        } else {
            // The description goes where the body itself would not (the debug log, a
            // failure line): the echoes of a signature stay out of it, as in the log.
            m_description += "). " + LogMasking::maskedBody(m_body);
        }
        break;
    }
}

std::string S3Error::bodyText(std::string_view bytes, bool cut) {
    if (bytes.size() > kMaxBodyBytes) {
        bytes = bytes.substr(0, kMaxBodyBytes);
        cut = true;
    }
    // A character cut apart at the end is dropped, not taken for binary data.
    const std::string_view kept = cut ? withoutCutSequence(bytes) : bytes;
    std::string text = Utf8::isValid(kept) ? std::string(kept) : "(binary " + std::to_string(bytes.size()) + " bytes)";
    if (cut) {
        text += "… (cut: only the first " + ByteFormatter::string(static_cast<std::int64_t>(kMaxBodyBytes)) +
                " of the answer were kept)";
    }
    return text;
}

S3Error S3Error::requestFailed(int statusCode, std::string body) {
    return S3Error(Kind::requestFailed, statusCode, std::move(body));
}
S3Error S3Error::invalidURL() { return S3Error(Kind::invalidURL, 0, {}); }
S3Error S3Error::missingSecret() { return S3Error(Kind::missingSecret, 0, {}); }
S3Error S3Error::unexpectedResponse() { return S3Error(Kind::unexpectedResponse, 0, {}); }

std::optional<S3Error> S3Error::fromErrorDocument(int statusCode, std::string_view body) {
    if (S3Answer::rootName(body) != "Error") return std::nullopt;
    return requestFailed(statusCode, bodyText(body, false));
}

std::optional<S3Error> S3Error::fromResultDocument(int statusCode, std::string_view body,
                                                   std::string_view resultElement) {
    try {
        S3Answer::requireRoot(body, resultElement, statusCode);
    } catch (const S3Error& error) {
        return error;
    } catch (const XmlParseError&) {
        // The result document cut short, or something that is no document at all.
        return unexpectedResponse();
    }
    return std::nullopt;
}

std::optional<int> S3Error::statusCode() const {
    if (m_kind != Kind::requestFailed) return std::nullopt;
    return m_statusCode;
}

std::optional<std::string> S3Error::errorCode() const { return xmlField("Code"); }
std::optional<std::string> S3Error::errorMessage() const { return xmlField("Message"); }

bool S3Error::isNoSuchUpload() const {
    const std::optional<std::string> code = errorCode();
    return code == "NoSuchUpload" || (code == "NoSuchKey" && statusCode() == 404);
}

std::optional<std::string> S3Error::xmlField(const std::string& name) const {
    if (m_kind != Kind::requestFailed) return std::nullopt;
    return XmlText::errorField(m_body, name);
}

}  // namespace tarn
