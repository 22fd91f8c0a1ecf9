#pragma once

#include "core/storage/S3Error.h"

#include <string>

namespace tarn {

// A server that answered with a redirect (301, 302, 307, 308) to be reached
// elsewhere. No request follows a server to another address: the signed headers and
// the body would go to a host the user never chose. The place it named is kept to be
// shown; the account's endpoint is the user's to change.
class RedirectRefusedError : public S3Error {
public:
    // `location`: where the server asked to be reached, as it wrote it (the
    // "Location" header, else the "Endpoint" of its error document); empty when it
    // named no place.
    RedirectRefusedError(S3Error refusal, std::string location);

    const std::string& location() const { return m_location; }

    const char* what() const noexcept override { return m_text.c_str(); }

private:
    std::string m_location;
    std::string m_text;
};

}  // namespace tarn
