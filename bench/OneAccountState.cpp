#include "OneAccountState.h"

namespace tarn::bench {

OneAccountState::OneAccountState(const std::filesystem::path& configFile, const std::string& secret,
                                 const StorageProfile& account)
    : m_configStore(configFile), m_secrets(secret), m_app(m_configStore, m_secrets, m_client) {
    AppConfig config = m_app.config();
    config.profiles = {account};
    m_app.setConfig(config);
    m_bucketID = m_app.allBuckets().front().id;
}

}  // namespace tarn::bench
