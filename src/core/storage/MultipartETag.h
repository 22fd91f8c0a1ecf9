#pragma once

#include "core/storage/UploadPart.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The ETag an S3 server gives an object completed from parts: whether an object is
// the one a multipart upload made can be told without reading it.
namespace tarn::MultipartETag {

// The MD5 of the parts' MD5s (each part's ETag read as 16 bytes, in part order) in
// lower-case hex, "-" and the number of parts, without quotes ("…-3"). None when
// there is no part or a part's ETag is not an MD5 in hex.
std::optional<std::string> of(std::vector<UploadPart> parts);

// An ETag as servers write it variously: without the quotes around it and in lower
// case.
std::string normalised(std::string_view etag);

}  // namespace tarn::MultipartETag
