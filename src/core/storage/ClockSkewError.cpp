/*
 * Writes a clock-skew refusal's message once, at construction, so what() can return it without
 * allocating. The public constructor and implausible() both pass through the private one and
 * differ only in the flag.
 */
#include "core/storage/ClockSkewError.h"

#include <utility>

namespace tarn {

namespace {

// Uses only the offset's size, with its sign dropped. An implausible date is rounded to days, so
// 400 days ahead and 400 days behind both read "400". Any other offset is rounded to minutes, so a
// 95-second offset reads "2".
std::string describe(std::chrono::seconds offset, bool implausible) {
    if (implausible) {
        return "The server refused the request's time and gave a date of its own that cannot be right (" +
               std::to_string(std::chrono::round<std::chrono::days>(std::chrono::abs(offset)).count()) +
               " days from this computer's clock); the request was not signed on it.";
    }
    return "The server refused the request's time: this computer's clock differs from the server's by " +
           std::to_string(std::chrono::round<std::chrono::minutes>(std::chrono::abs(offset)).count()) + " minutes.";
}

}  // namespace

ClockSkewError::ClockSkewError(S3Error refusal, std::chrono::seconds offset)
    : ClockSkewError(std::move(refusal), offset, false) {}

ClockSkewError ClockSkewError::implausible(S3Error refusal, std::chrono::seconds offset) {
    return ClockSkewError(std::move(refusal), offset, true);
}

ClockSkewError::ClockSkewError(S3Error refusal, std::chrono::seconds offset, bool implausible)
    : S3Error(std::move(refusal)), m_offset(offset), m_implausible(implausible), m_text(describe(offset, implausible)) {}

}  // namespace tarn
