#pragma once

#include "core/storage/S3Error.h"

#include <chrono>
#include <string>

namespace tarn {

// A server that refused a request as signed too far from its own time
// (RequestTimeTooSkewed) also when it was signed again on the server's clock, or
// whose own time was too far from this computer's to be taken (see
// EndpointClocks::kLargestOffset).
class ClockSkewError : public S3Error {
public:
    // `offset`: how far the server's clock is ahead of this computer's (behind:
    // negative).
    ClockSkewError(S3Error refusal, std::chrono::seconds offset);
    // The refusal of a server whose time is `offset` away: not believed, so the
    // request was not signed on it.
    static ClockSkewError implausible(S3Error refusal, std::chrono::seconds offset);

    std::chrono::seconds offset() const { return m_offset; }
    // Whether the server's time was not believed.
    bool isImplausible() const { return m_implausible; }

    const char* what() const noexcept override { return m_text.c_str(); }

private:
    ClockSkewError(S3Error refusal, std::chrono::seconds offset, bool implausible);

    std::chrono::seconds m_offset;
    bool m_implausible;
    std::string m_text;
};

}  // namespace tarn
