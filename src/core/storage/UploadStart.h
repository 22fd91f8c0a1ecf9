#pragma once

#include "core/values/IsoDate.h"

#include <chrono>
#include <optional>

namespace tarn {

// When a multipart upload began, on both clocks that matter: this computer's steady
// clock, which tells how long ago that was, and the server's, as the answer that began
// the upload dated it. An object the upload made is dated on the server's clock, from
// that moment on.
struct UploadStart {
    std::chrono::steady_clock::time_point here{};
    // The "Date" of the answer that created the upload; none where it had none, or one
    // that no clock the request could have been signed on shows (1970, a day away):
    // without it nothing can be told from an object's date.
    std::optional<TimePoint> onServer;

    bool operator==(const UploadStart&) const = default;
};

}  // namespace tarn
