#pragma once

#include "core/storage/StorageModels.h"

#include <string_view>

namespace tarn {

// Reads one page of unfinished multipart uploads (ListMultipartUploads).
namespace S3MultipartUploadsParser {

// Uploads without a key or an upload ID are dropped. Keys and the next key marker are
// URL-decoded when, and only when, the page says <EncodingType>url</EncodingType>.
// Refuses an answer whose root is not <ListMultipartUploadsResult> as S3Answer::read
// does; throws XmlParseError when the answer is not well-formed XML.
MultipartUploadListing parse(std::string_view bytes);

}  // namespace S3MultipartUploadsParser

}  // namespace tarn
