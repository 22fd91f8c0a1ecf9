#pragma once

#include "core/storage/S3Error.h"

#include <chrono>
#include <string>

namespace tarn {

// A server that refused a request as signed too far from its own time
// (RequestTimeTooSkewed) also when it was signed again on the server's clock.
class ClockSkewError : public S3Error {
public:
    // `offset`: how far the server's clock is ahead of this computer's (behind:
    // negative).
    ClockSkewError(S3Error refusal, std::chrono::seconds offset);

    std::chrono::seconds offset() const { return m_offset; }

    const char* what() const noexcept override { return m_text.c_str(); }

private:
    std::chrono::seconds m_offset;
    std::string m_text;
};

}  // namespace tarn
