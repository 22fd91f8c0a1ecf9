/*
 * Copies the refusal into the base and builds the message from the location, saying "elsewhere"
 * when the server named no place.
 */
#include "core/storage/RedirectRefusedError.h"

#include <utility>

namespace tarn {

RedirectRefusedError::RedirectRefusedError(S3Error refusal, std::string location)
    : S3Error(std::move(refusal)), m_location(std::move(location)),
      m_text("The server asked to be reached " + (m_location.empty() ? std::string("elsewhere") : "at " + m_location) +
             "; requests do not follow it to another address.") {}

}  // namespace tarn
