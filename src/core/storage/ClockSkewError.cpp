#include "core/storage/ClockSkewError.h"

#include <utility>

namespace tarn {

ClockSkewError::ClockSkewError(S3Error refusal, std::chrono::seconds offset)
    : S3Error(std::move(refusal)), m_offset(offset),
      m_text("The server refused the request's time: this computer's clock differs from the server's by " +
             std::to_string(std::chrono::round<std::chrono::minutes>(std::chrono::abs(offset)).count()) +
             " minutes.") {}

}  // namespace tarn
