/*
 * Builds the message from the server's name and what its check met, and keeps both for callers to
 * inspect.
 */
#include "core/storage/AddressingUnsettledError.h"

namespace tarn {

namespace {

// Yields the cause's message when it is a std::exception, and "-" when there is no cause or it is
// of another type.
std::string causeText(const std::exception_ptr& cause) {
    try {
        if (cause) std::rethrow_exception(cause);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
    }
    return "-";
}

}  // namespace

AddressingUnsettledError::AddressingUnsettledError(std::string server, std::exception_ptr cause)
    : std::runtime_error("Nothing was written: the server " + server +
                         " did not show whether it finds a bucket by its host name, and a write could have reached "
                         "another bucket. Try again. The check got: " + causeText(cause)),
      m_server(std::move(server)),
      m_cause(std::move(cause)) {}

}  // namespace tarn
