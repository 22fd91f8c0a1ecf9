#include "app/state/AppState.h"

namespace tarn {

// Moves are measured from the folder the user is opening (the newest move wins),
// while the history records the folders the user has seen.

void AppState::enterPrefix(const std::string& prefix) {
    if (prefix == m_navigationTarget) return;
    m_backStack.push_back(m_currentPrefix);
    m_forwardStack.clear();
    navigate(prefix);
}

void AppState::goToParent() {
    if (m_navigationTarget.empty()) return;
    std::string_view folder = m_navigationTarget;
    if (folder.ends_with('/')) folder.remove_suffix(1);
    const std::size_t slash = folder.rfind('/');
    enterPrefix(slash == std::string_view::npos ? std::string() : std::string(folder.substr(0, slash + 1)));
}

void AppState::goBack() { stepThroughHistory(m_backStack, m_forwardStack); }

void AppState::goForward() { stepThroughHistory(m_forwardStack, m_backStack); }

void AppState::stepThroughHistory(std::vector<std::string>& from, std::vector<std::string>& to) {
    if (from.empty()) return;
    std::string prefix = std::move(from.back());
    from.pop_back();
    to.push_back(m_currentPrefix);
    navigate(std::move(prefix));
}

void AppState::navigate(std::string prefix) {
    // Going up (Backspace, Alt+Up, Back, a crumb) leaves the keys on the folder just
    // left, or the one that holds it, as a file manager does: the user goes on from
    // where they were.
    const std::string& left = m_navigationTarget;
    m_pendingSelectKey.reset();
    m_pendingSelectShouldReveal = false;
    if (left.size() > prefix.size() && left.starts_with(prefix)) {
        const std::size_t slash = left.find('/', prefix.size());
        m_pendingSelectKey = slash == std::string::npos ? left : left.substr(0, slash + 1);
        m_pendingSelectShouldReveal = true;
    }
    beginNavigation(prefix);
    cancelLoadMore();
    setSelectedObjectKey(std::nullopt);
    setSelectedObjectKeys({});
    clearSearchQuietly();
    startDetached(loadDirectory(std::move(prefix)));
}

}  // namespace tarn
