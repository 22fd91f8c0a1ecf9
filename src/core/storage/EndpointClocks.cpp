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

std::chrono::seconds EndpointClocks::learn(const std::string& endpoint, TimePoint serverTime, TimePoint localTime) {
    // An answer's date has whole seconds: so has the offset.
    const auto offset = std::chrono::round<std::chrono::seconds>(serverTime - localTime);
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
