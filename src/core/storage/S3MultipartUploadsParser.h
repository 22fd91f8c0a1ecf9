#pragma once

#include "core/storage/StorageModels.h"

#include <string_view>

namespace tarn {

// Reads one page of unfinished multipart uploads (ListMultipartUploads).
namespace S3MultipartUploadsParser {

// Uploads without a key or an upload ID are dropped. Keys and the next key marker are
// URL-decoded when the page says <EncodingType>url</EncodingType>. When the page was
// asked for with "encoding-type=url" (`urlEncodingAsked`) and says nothing, its keys
// are decoded all the same, as Ceph RGW encodes them without saying so; its next key
// marker, which RGW leaves as it is, only when it is the last key as sent.
// Refuses an answer whose root is not <ListMultipartUploadsResult> as S3Answer::read
// does; throws XmlParseError when the answer is not well-formed XML.
MultipartUploadListing parse(std::string_view bytes, bool urlEncodingAsked = false);

}  // namespace S3MultipartUploadsParser

}  // namespace tarn
