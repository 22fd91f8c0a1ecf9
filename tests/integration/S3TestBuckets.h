#pragma once

#include "TestEnvironment.h"

#include "core/config/ConfigModels.h"
#include "core/storage/S3Request.h"
#include "core/storage/StorageModels.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::test {

S3Credentials credentialsOf(const S3TestServer& server);

// A new, empty bucket on the test server under a name no other run uses, with the
// server's access key ID.
BucketConfig createBucket(const S3TestServer& server, const std::string& stem);

// Stores an object with `content` under each key, several at a time.
void putObjects(const S3TestServer& server, const BucketConfig& bucket, const std::vector<std::string>& keys,
                std::string_view content = "x");

// Stores one object with headers of the test's choosing (a storage class, a type),
// as another program would.
void putObject(const S3TestServer& server, const BucketConfig& bucket, const std::string& key, std::string_view content,
               const std::vector<HttpHeader>& headers);

// Why the server cannot hold objects of `storageClass`, as it said when refusing one
// (Ceph RGW offers STANDARD alone until its placement is given others); none when it
// stored one.
std::optional<std::string> missingStorageClass(const S3TestServer& server, const std::string& storageClass);

}  // namespace tarn::test

// Skips the test, with the server's reason, when it cannot hold objects of that class.
#define TARN_REQUIRE_STORAGE_CLASS(server, storageClass)                                                   \
    if (const auto missingClass = ::tarn::test::missingStorageClass(server, storageClass)) GTEST_SKIP() \
        << *missingClass
