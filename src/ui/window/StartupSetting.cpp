/*
 * Sets an environment variable only while it is unset or empty, and remembers an empty value so
 * that withdraw puts it back.
 */
#include "ui/window/StartupSetting.h"

#include <QtGlobal>

namespace tarn {

StartupSetting::StartupSetting(const char* name, const char* value)
    : m_name(name)
    , m_value(value)
{
}

void StartupSetting::apply()
{
    // m_ours also keeps a second apply from overwriting m_before.
    if (m_ours || !qEnvironmentVariableIsEmpty(m_name)) {
        return;
    }
    m_before = qEnvironmentVariableIsSet(m_name) ? std::optional(qgetenv(m_name)) : std::nullopt;
    qputenv(m_name, m_value);
    m_ours = true;
}

void StartupSetting::withdraw()
{
    if (!m_ours) {
        return;
    }
    if (m_before) {
        qputenv(m_name, *m_before);
    } else {
        qunsetenv(m_name);
    }
    m_ours = false;
    m_before.reset();
}

}  // namespace tarn
