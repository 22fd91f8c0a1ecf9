#pragma once

#include "core/storage/XmlEventReader.h"

#include <optional>
#include <string>
#include <string_view>

namespace tarn {

// The first step of reading every answer document of the storage service, whatever
// the request (listings, bucket lists, batch-delete results, unfinished uploads,
// copy and completion results, error bodies), so that no request can leave it out.
namespace S3Answer {

// `body` without what a server may send before its document: white space (S3 keeps
// the connection of a long copy or completion alive with spaces and line breaks, sent
// at once with its 200, until the document is ready) and a byte-order mark. The XML
// reader refuses a declaration that does not come first.
std::string_view document(std::string_view body);

// The name of the document's root element as written (a namespace prefix stays part
// of it); none when `body` holds no element. A document cut short after its root
// began still names it.
std::optional<std::string> rootName(std::string_view body);

// Reads `body` with `reader` only when the root element is the one the request
// expects, `expectedRoot`, or the same name ending in "Response" for one ending in
// "Result" (as servers built on botocore's shapes write it). Any other root is
// refused before the reader sees anything: <Error> as S3Error::requestFailed with
// `statusCode` and the body, so that its code (InternalError, SlowDown...) is known;
// the account's bucket list where a bucket's answer was expected as
// PathStyleServerError; anything else as S3Error::unexpectedResponse. An <Error>
// inside the document is refused in the same way when it is reached, but in a batch
// delete's result, where each names a key not deleted. A body that is not
// well-formed XML throws XmlParseError; a listing that asked for names URL-encoded and
// cannot be read for a character in a name throws FaultyListingError
// (nameNotEncoded).
void read(XmlEventReader& reader, std::string_view body, std::string_view expectedRoot, int statusCode = 200);

// The same check for an answer whose content the caller reads otherwise: the whole
// document is read, so a document cut short throws XmlParseError.
void requireRoot(std::string_view body, std::string_view expectedRoot, int statusCode = 200);

}  // namespace S3Answer

}  // namespace tarn
