#pragma once

#include "core/values/IsoDate.h"
#include "core/values/Url.h"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tarn {

// The difference between this computer's clock and each endpoint's, as far as an
// endpoint has told it: a server refuses a request signed more than a quarter of an
// hour from its own time, so requests to it are signed on its clock. Endpoints are
// told apart by scheme, host and port. Safe to use from many threads at once.
class EndpointClocks {
public:
    // The endpoint's time now: this computer's, moved by the endpoint's offset.
    TimePoint now(const std::string& endpoint) const;
    // How far the endpoint's clock is ahead of this computer's (behind: negative);
    // absent until the endpoint has told its time.
    std::optional<std::chrono::seconds> offset(const std::string& endpoint) const;
    // Keeps the offset that the endpoint's time `serverTime`, read from an answer
    // that arrived at this computer's `localTime`, shows, and returns it. An offset
    // beyond kLargestOffset is none a clock can have (a server's date in the year
    // 9999): it is not kept, and none is returned.
    std::optional<std::chrono::seconds> learn(const std::string& endpoint, Seconds serverTime, TimePoint localTime);
    // How far a clock can plausibly be off: a computer left a year behind still signs
    // on a clock it can be told; a date further away is a server's mistake, and signed
    // on it every request would carry that date.
    static constexpr std::chrono::seconds kLargestOffset{366LL * 24 * 60 * 60};

    // The name of an endpoint's clock: its scheme, host and port, in lower case, the
    // port written out ("https://s3.example.com:443").
    static std::string keyOf(const Url& endpoint);

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::chrono::seconds> m_offsets;
};

}  // namespace tarn
