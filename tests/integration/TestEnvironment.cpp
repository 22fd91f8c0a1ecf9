/*
 * Reads the test server's endpoint and keys from environment variables, with fixed keys as
 * defaults, and builds bucket names and URLs that separate runs do not share.
 */
#include "TestEnvironment.h"

#include "core/config/ConfigModels.h"
#include "core/storage/S3RequestBuilder.h"
#include "core/values/Uuid.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>

namespace tarn::test {

namespace {

std::string environment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    // An empty value counts as unset, so the fallback applies.
    return value != nullptr && *value != '\0' ? value : fallback;
}

}  // namespace

std::optional<S3TestServer> s3TestServer() {
    const std::string endpoint = environment("TARN_TEST_S3_ENDPOINT", "");
    if (endpoint.empty()) return std::nullopt;
    return s3TestServerAt(endpoint);
}

S3TestServer s3TestServerAt(std::string endpoint) {
    return S3TestServer{std::move(endpoint), environment("TARN_TEST_S3_ACCESS_KEY", "tarn-test-access-key"),
                        environment("TARN_TEST_S3_SECRET_KEY", "tarn-test-secret-key")};
}

std::string uniqueBucketName(const std::string& stem) {
    // Takes the first 13 characters of the random UUID's text and removes any dashes.
    std::string suffix = Uuid::random().toString().substr(0, 13);
    suffix.erase(std::remove(suffix.begin(), suffix.end(), '-'), suffix.end());
    std::string name = stem + "-" + suffix;
    // Lowercased because S3 bucket names allow no capitals; cut to 63, the longest allowed name.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name.substr(0, 63);
}

std::string bucketURL(const std::string& endpoint, const std::string& bucket) {
    BucketConfig config;
    config.endpoint = Url::parse(endpoint).value();
    config.bucketName = bucket;
    std::string url = S3RequestBuilder::objectURL(config, "");
    // Removes the "/" that objectURL adds for the empty key.
    url.pop_back();
    return url;
}

}  // namespace tarn::test
