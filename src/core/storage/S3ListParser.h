#pragma once

#include "core/storage/StorageModels.h"

#include <string_view>

namespace tarn {

// Reads one page of an object listing (ListObjectsV2). Only the elements of objects,
// folders and paging are looked at; everything else is ignored.
namespace S3ListParser {

// Keys, folders and the next marker are URL-decoded when, and only when, the page
// says <EncodingType>url</EncodingType> (some servers ignore the request for it and
// send keys as they are). Refuses an answer whose root is not <ListBucketResult> as
// S3Answer::read does; throws XmlParseError when the answer is not well-formed XML,
// FaultyListingError when it lists an object of negative size.
S3Listing parse(std::string_view bytes);
// The same, and whether the page said its keys are URL-encoded.
S3Listing parse(std::string_view bytes, bool& saidUrlEncoded);

}  // namespace S3ListParser

}  // namespace tarn
