#pragma once

#include "core/storage/PartRetryPolicy.h"

namespace tarn::test {

// Requests that meet a passing failure are tried again as usual, but at once (unless
// the server asks for a wait): a test waits for nothing else.
inline PartRetryPolicy retriesWithoutWaits() {
    PartRetryPolicy policy;
    policy.baseDelays = {0.0};
    policy.jitter = 0;
    return policy;
}

// Every request is tried once: what one answer does, as it comes.
inline PartRetryPolicy singleAttempt() {
    PartRetryPolicy policy;
    policy.maxAttempts = 1;
    return policy;
}

}  // namespace tarn::test
