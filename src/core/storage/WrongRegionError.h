#pragma once

#include "core/storage/S3Error.h"

#include <string>

namespace tarn {

// A bucket that lives in another region than the one its requests are signed for:
// the server answered 301 PermanentRedirect naming the bucket's region, or 400
// AuthorizationHeaderMalformed naming the region it expected. Requests are not
// signed again for that region behind the user's back: the account's region also
// signs its share links, which would keep failing; the account is to be set right.
class WrongRegionError : public S3Error {
public:
    WrongRegionError(S3Error refusal, std::string bucketRegion, std::string signedRegion);

    // The region the server named, and the one the request was signed for.
    const std::string& bucketRegion() const { return m_bucketRegion; }
    const std::string& signedRegion() const { return m_signedRegion; }

    const char* what() const noexcept override { return m_text.c_str(); }

private:
    std::string m_bucketRegion;
    std::string m_signedRegion;
    std::string m_text;
};

}  // namespace tarn
