#pragma once

#include "core/values/IsoDate.h"

#include <exception>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tarn {

class S3Error;

// How a request that met a passing failure is tried again: the parts of a multipart
// upload in their own loop, every other request in the storage client's transport.
// Times are in seconds.
struct PartRetryPolicy {
    static constexpr double defaultStallTimeout = 30.0;

    // Attempts per part in all, the first one included; values below 1 count as 1.
    int maxAttempts = 4;
    // The waits before the 2nd, 3rd, 4th attempt; later attempts reuse the last one.
    std::vector<double> baseDelays{1.0, 2.0, 4.0};
    // Share of a wait added on top at random, so parallel parts do not retry in step.
    double jitter = 0.25;
    // Upper bound of a wait that the server asked for with "Retry-After".
    double retryAfterCap = 30.0;
    // An attempt whose bytes sent stand still this long is cut (and retried).
    double stallTimeout = defaultStallTimeout;

    // The wait after attempt `afterAttempt` (from 1) failed. `retryAfter`: the
    // server's wish, which takes the place of the base delay; `random` in [0, 1].
    double delay(int afterAttempt, std::optional<double> retryAfter, double random) const;
    // The same with a random value of its own.
    double delay(int afterAttempt, std::optional<double> retryAfter) const;

    // Whether an answer with this HTTP status is worth another attempt (time-outs,
    // throttling, a client that gave up, server errors).
    static bool isRetryableStatus(int statusCode);
    // The same for any request but a part: a server that says it does not implement
    // the request or the protocol (501, 505) will not by the next attempt either.
    static bool isRetryableRefusal(int statusCode);
    // Whether a refused request is worth another attempt: by its status
    // (isRetryableRefusal), or, for an error document that came with a success status
    // (a server that fails after it has begun to answer), by its code: an internal
    // error, or a wish to slow down.
    static bool isRetryable(const S3Error& error);
    // Whether a thrown error is a passing one: a stalled part, a time limit, or a
    // network failure of TransientErrors. Storage errors and cancellation are not.
    static bool isRetryable(const std::exception_ptr& error);
    // Seconds to wait from `now` by the value of a "Retry-After" header: a decimal
    // number of seconds, or an HTTP date ("Wed, 21 Oct 2015 07:28:00 GMT", 0 when it
    // is not in the future). Absent for an absent, empty, negative or unreadable value.
    static std::optional<double> parseRetryAfter(const std::optional<std::string>& header, TimePoint now);
    // Sleeps `seconds` unless a stop is requested first: true when the whole time
    // passed, false as soon as the stop comes.
    static bool waitUnlessStopped(double seconds, const std::stop_token& stop);

    bool operator==(const PartRetryPolicy&) const = default;
};

}  // namespace tarn
