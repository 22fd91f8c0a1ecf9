#include "core/storage/S3Answer.h"

#include "core/storage/FaultyListingError.h"
#include "core/storage/PathStyleServerError.h"
#include "core/storage/S3Error.h"
#include "core/storage/XmlParseError.h"

#include <algorithm>

namespace tarn::S3Answer {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The one answer whose <Error> elements are its content: the keys a batch delete
// could not delete.
constexpr std::string_view kErrorsAsEntries = "DeleteResult";
// The answers to requests that ask for names URL-encoded ("encoding-type=url"), and
// the elements their names stand in.
constexpr std::string_view kEncodedListings[] = {"ListBucketResult", "ListMultipartUploadsResult"};
constexpr std::string_view kNameElements[] = {"Key", "Prefix"};
constexpr std::string_view kResult = "Result";
constexpr std::string_view kResponse = "Response";

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view withoutLeadingSpace(std::string_view text) {
    while (!text.empty() && isXmlSpace(text.front())) text.remove_prefix(1);
    return text;
}

bool isExpectedRoot(std::string_view root, std::string_view expected) {
    if (root == expected) return true;
    return expected.ends_with(kResult) && root.ends_with(kResponse) &&
           root.substr(0, root.size() - kResponse.size()) == expected.substr(0, expected.size() - kResult.size());
}

// A reader that looks at nothing: the root check is the whole of its work.
class RootOnly final : public XmlEventReader {
protected:
    void startElement(std::string_view) override {}
    void characters(std::string_view) override {}
    void endElement(std::string_view) override {}
};

struct RootFound {};

}  // namespace

std::string_view document(std::string_view body) {
    body = withoutLeadingSpace(body);
    if (body.starts_with(kByteOrderMark)) body = withoutLeadingSpace(body.substr(kByteOrderMark.size()));
    return body;
}

std::optional<std::string> rootName(std::string_view body) {
    std::optional<std::string> root;
    RootOnly reader;
    try {
        reader.read(document(body), [&root](std::string_view name, std::size_t) {
            root = std::string(name);
            throw RootFound{};
        });
    } catch (const RootFound&) {
    } catch (const XmlParseError&) {
    } catch (const S3Error&) {
    }
    return root;
}

void read(XmlEventReader& reader, std::string_view body, std::string_view expectedRoot, int statusCode) {
    const bool errorsAreEntries = expectedRoot == kErrorsAsEntries;
    const auto check = [&](std::string_view name, std::size_t depth) {
        if (depth > 0) {
            // A server that failed after its document had begun writes the error into
            // it: a listing so cut short is no empty folder, a copy so ended no copy.
            if (name == "Error" && !errorsAreEntries) {
                throw S3Error::requestFailed(statusCode, S3Error::bodyText(body, false));
            }
            return;
        }
        if (isExpectedRoot(name, expectedRoot)) return;
        if (name == "Error") throw S3Error::requestFailed(statusCode, S3Error::bodyText(body, false));
        // The answer a server that ignores the bucket in the host name gives to a
        // bucket's request: the one it gives to a request for the server itself.
        if (name == "ListAllMyBucketsResult") throw PathStyleServerError();
        throw S3Error::unexpectedResponse();
    };
    try {
        reader.read(document(body), check);
    } catch (const XmlParseError& error) {
        // Asked for encoded names, the server sent one as it is, and the page cannot be
        // read: told as that, not in the XML reader's words.
        if (error.refusesACharacter() && std::ranges::find(kEncodedListings, expectedRoot) != std::end(kEncodedListings) &&
            std::ranges::find(kNameElements, error.element()) != std::end(kNameElements)) {
            throw FaultyListingError(FaultyListingError::Fault::nameNotEncoded, {}, {});
        }
        throw;
    }
}

void requireRoot(std::string_view body, std::string_view expectedRoot, int statusCode) {
    RootOnly reader;
    read(reader, body, expectedRoot, statusCode);
}

}  // namespace tarn::S3Answer
