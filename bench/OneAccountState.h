#pragma once

#include "FixedSecretStore.h"

#include "app/state/AppState.h"
#include "core/config/ConfigStore.h"
#include "core/storage/S3Client.h"

#include <filesystem>
#include <string>

namespace tarn::bench {

// An application state whose configuration holds one account, with the stores and the
// client it needs, as the benchmarks of the state and the window make it: the
// configuration in `configFile`, `secret` for every account, no keyring.
class OneAccountState {
public:
    OneAccountState(const std::filesystem::path& configFile, const std::string& secret, const StorageProfile& account);
    OneAccountState(const OneAccountState&) = delete;
    OneAccountState& operator=(const OneAccountState&) = delete;

    AppState& app() { return m_app; }
    // The account's first bucket.
    const Uuid& bucketID() const { return m_bucketID; }

private:
    ConfigStore m_configStore;
    FixedSecretStore m_secrets;
    S3Client m_client;
    AppState m_app;
    Uuid m_bucketID;
};

}  // namespace tarn::bench
