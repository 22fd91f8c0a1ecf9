#pragma once

#include <QByteArray>

#include <optional>

namespace tarn {

// A setting that a library reads from the environment once, as it starts, and that
// this program chooses for itself: set until the library has started, then taken out
// again, so that the programs this one launches (the desktop's opener, a file
// manager, whatever they start in turn) get the user's environment rather than this
// program's choices. A value the user set is theirs: it is neither replaced nor
// taken out (one set empty is replaced while the library starts, and put back).
class StartupSetting {
public:
    StartupSetting(const char* name, const char* value);
    StartupSetting(const StartupSetting&) = delete;
    StartupSetting& operator=(const StartupSetting&) = delete;

    // Sets it, unless it holds a value already. Before the library starts.
    void apply();
    // Takes out what apply() set. Once the library has read it.
    void withdraw();

private:
    const char* m_name;
    const char* m_value;
    bool m_ours = false;
    std::optional<QByteArray> m_before;  // an empty value the user set
};

}  // namespace tarn
