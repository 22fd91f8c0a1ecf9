#include "core/storage/PartRetryPolicy.h"

#include "core/storage/PartStalledError.h"
#include "core/storage/S3Error.h"
#include "core/storage/TransientErrors.h"
#include "core/storage/TransportError.h"
#include "core/values/HttpDate.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string_view>
#include <system_error>

namespace tarn {

namespace {

std::string_view trimmedSpacesAndTabs(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Digits with at most one decimal point among them, after an optional sign.
bool isDecimalNumber(std::string_view text) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    bool digits = false;
    bool point = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

// Codes of an error document that a success status carried and that are worth
// another attempt.
constexpr std::string_view kRetryableCodes[] = {"InternalError", "ServiceUnavailable", "SlowDown"};
// Longer waits than this are not meant seriously; keeps the sleep within its clock.
constexpr double kLongestWait = 1e9;

double uniformRandom() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
}

}  // namespace

double PartRetryPolicy::delay(int afterAttempt, std::optional<double> retryAfter, double random) const {
    const double factor = 1.0 + random * jitter;
    if (retryAfter) return std::min(retryAfterCap, std::max(*retryAfter, 0.0) * factor);
    if (baseDelays.empty()) return 0;
    const std::size_t index = static_cast<std::size_t>(std::max(afterAttempt, 1) - 1);
    return baseDelays[std::min(baseDelays.size() - 1, index)] * factor;
}

double PartRetryPolicy::delay(int afterAttempt, std::optional<double> retryAfter) const {
    return delay(afterAttempt, retryAfter, uniformRandom());
}

bool PartRetryPolicy::isRetryableStatus(int statusCode) {
    // 499: a proxy or load balancer in front of the store gave up on the client.
    return statusCode == 408 || statusCode == 429 || statusCode == 499 || (statusCode >= 500 && statusCode <= 599);
}

bool PartRetryPolicy::isRetryable(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const PartStalledError&) {
        return true;

    } catch (const TransportError& transport) {
        return TransientErrors::isTransient(transport);
    } catch (const std::system_error& system) {
        const std::error_category& category = system.code().category();
        return (category == std::generic_category() || category == std::system_category()) &&
               TransientErrors::isTransientErrno(system.code().value());
    } catch (...) {
        return false;
    }
}

bool PartRetryPolicy::isRetryableRefusal(int statusCode) {
    // A server that does not implement the request, or the protocol, will not by the
    // next attempt either.
    return isRetryableStatus(statusCode) && statusCode != 501 && statusCode != 505;
}

bool PartRetryPolicy::isRetryable(const S3Error& error) {
    const std::optional<int> status = error.statusCode();
    if (!status) return false;
    if (*status < 200 || *status > 299) return isRetryableRefusal(*status);
    const std::optional<std::string> code = error.errorCode();
    return code && std::ranges::find(kRetryableCodes, *code) != std::end(kRetryableCodes);
}

bool PartRetryPolicy::waitUnlessStopped(double seconds, const std::stop_token& stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(std::clamp(seconds, 0.0, kLongestWait)));
    wake.wait_for(lock, stop, wait, [] { return false; });
    return !stop.stop_requested();
}

std::optional<double> PartRetryPolicy::parseRetryAfter(const std::optional<std::string>& header, TimePoint now) {
    if (!header) return std::nullopt;
    std::string_view text = trimmedSpacesAndTabs(*header);
    if (text.empty()) return std::nullopt;
    if (isDecimalNumber(text)) {
        // from_chars reads "." whatever the process locale says; it takes no "+".
        if (text.front() == '+') text.remove_prefix(1);
        double seconds = 0;
        const std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), seconds);
        // A negative wait is nonsense, not a hint to read the text as a date.
        if (read.ec != std::errc() || !std::isfinite(seconds) || seconds < 0) return std::nullopt;
        return seconds;
    }
    const std::optional<Seconds> date = HttpDate::parse(text);
    if (!date) return std::nullopt;
    // In seconds of doubles: a date centuries away is far beyond what a TimePoint's
    // nanoseconds can count, and must wait the longest, not wrap round to no wait.
    const double wait = std::chrono::duration<double>(date->time_since_epoch()).count() -
                        std::chrono::duration<double>(now.time_since_epoch()).count();
    return std::max(0.0, wait);
}

}  // namespace tarn
