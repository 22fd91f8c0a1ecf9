/*
 * Keeps the refusal, both regions and the ready message that what() returns.
 */
#include "core/storage/WrongRegionError.h"

#include <utility>

namespace tarn {

// m_text is declared after both regions, so it is built from them once they hold the moved
// strings.
WrongRegionError::WrongRegionError(S3Error refusal, std::string bucketRegion, std::string signedRegion)
    : S3Error(std::move(refusal)), m_bucketRegion(std::move(bucketRegion)), m_signedRegion(std::move(signedRegion)),
      m_text("The bucket is in region " + m_bucketRegion + ", but its requests are signed for region " +
             m_signedRegion + ": the account's region must be " + m_bucketRegion + ".") {}

}  // namespace tarn
