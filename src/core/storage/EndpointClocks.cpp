#include "core/storage/EndpointClocks.h"

#include "core/text/AsciiCase.h"

namespace tarn {

TimePoint EndpointClocks::now(const std::string& endpoint) const {
    return std::chrono::system_clock::now() + offset(endpoint).value_or(std::chrono::seconds(0));
}

std::optional<std::chrono::seconds> EndpointClocks::offset(const std::string& endpoint) const {
    const std::lock_guard lock(m_mutex);
    const auto found = m_offsets.find(endpoint);
    if (found == m_offsets.end()) return std::nullopt;
    return found->second;
}

std::optional<std::chrono::seconds> EndpointClocks::learn(const std::string& endpoint, Seconds serverTime,
                                                          TimePoint localTime) {
    // An answer's date has whole seconds: so has the offset. Counted in seconds, so
    // that a date of any year is judged rather than wrapped round.
    const std::chrono::seconds offset = serverTime - std::chrono::round<std::chrono::seconds>(localTime);
    if (std::chrono::abs(offset) > kLargestOffset) return std::nullopt;
    const std::lock_guard lock(m_mutex);
    m_offsets[endpoint] = offset;
    return offset;
}

std::string EndpointClocks::keyOf(const Url& endpoint) {
    const std::string scheme = AsciiCase::lowercased(endpoint.scheme().value_or(""));
    const int port = endpoint.port().value_or(scheme == "https" ? 443 : 80);
    return scheme + "://" + AsciiCase::lowercased(endpoint.hostForAuthority().value_or("")) + ":" +
           std::to_string(port);
}

}  // namespace tarn
