/*
 * Plans an upload of dropped paths into one folder. Each path is scanned into items, and items
 * whose keys already exist are counted as conflicts, with the first few names kept for an alert;
 * in skip mode those items are dropped. Each path with items left becomes an entry with its file
 * count, bytes and the existing keys under its items' common stem. Existing keys are sorted at
 * most once, and only when an entry is kept.
 */
#include "app/transfers/UploadPlan.h"

#include "app/state/AlertNames.h"
#include "app/transfers/UploadScanner.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>

namespace tarn {

namespace {

namespace fs = std::filesystem;

// What every name UniqueKeyResolver may choose for `key` begins with: the key
// without its last extension (a little more is left out for a hidden name, which
// only widens the set kept).
std::string_view stemOf(std::string_view key) {
    const std::size_t slash = key.rfind('/');
    const std::size_t dot = key.rfind('.');
    // A dot counts only after the last slash, so "a.b/c" stays whole while "a/c.txt" gives "a/c".
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) return key.substr(0, dot);
    return key;
}

// Needs a non-empty list, which make ensures. For example, "d/x" and "d/y.png" share "d/".
std::string_view commonStem(const std::vector<UploadItem>& items) {
    std::string_view shared = stemOf(items.front().key);
    for (const UploadItem& item : items) {
        const std::string_view stem = stemOf(item.key);
        const auto differ = std::mismatch(shared.begin(), shared.end(), stem.begin(), stem.end());
        shared = shared.substr(0, static_cast<std::size_t>(differ.first - shared.begin()));
    }
    return shared;
}

// The existing keys sorted once, so the keys below one prefix are one range.
class SortedKeys {
public:
    explicit SortedKeys(const KeySet& keys) : m_keys(keys.begin(), keys.end()) { std::sort(m_keys.begin(), m_keys.end()); }

    KeySet startingWith(std::string_view prefix) const {
        KeySet result;
        // lower_bound reaches the first key not below the prefix; every key with the prefix
        // follows it, so the loop stops at the first key without it.
        for (auto key = std::lower_bound(m_keys.begin(), m_keys.end(), prefix);
             key != m_keys.end() && key->starts_with(prefix); ++key) {
            result.emplace(*key);
        }
        return result;
    }

private:
    // These are views into the keys of the given set, so that set must outlive this object, as
    // existingKeys does in make.
    std::vector<std::string_view> m_keys;
};

bool isDirectory(const fs::path& path) {
    struct stat status {};
    // lstat does not follow a link, so a link to a folder is not taken as a folder.
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

UploadPlan UploadPlan::make(const std::vector<fs::path>& urls, std::string_view directory, UploadConflictMode mode,
                            const KeySet& existingKeys) {
    UploadPlan plan;
    std::optional<SortedKeys> sorted;
    for (std::size_t index = 0; index < urls.size(); ++index) {
        const fs::path path = UploadScanner::handedPath(urls[index]);
        std::vector<UploadItem> items = UploadScanner::items(path, directory);
        if (items.empty()) continue;
        const auto exists = [&existingKeys](const UploadItem& item) { return existingKeys.contains(item.key); };
        int meeting = 0;
        for (const UploadItem& item : items) {
            if (!exists(item)) continue;
            ++meeting;
            if (plan.conflictNames.size() < AlertNames::shownLines) {
                // Names are shown relative to the target folder; the min guards a key shorter than
                // the directory.
                plan.conflictNames.push_back(item.key.substr(std::min(directory.size(), item.key.size())));
            }
        }
        plan.conflicts += meeting;
        if (meeting > 0) plan.conflictSeen = true;
        if (mode == UploadConflictMode::skip) plan.skipped += static_cast<int>(std::erase_if(items, exists));
        if (items.empty()) continue;

        Entry entry;
        entry.index = index;
        entry.url = path;
        entry.isFolder = isDirectory(path);
        entry.fileCount = static_cast<int>(items.size());
        entry.bytes = UploadScanner::totalBytes(items);
        // With no existing keys nothing can clash, so the entry's set stays empty and no sort is
        // done.
        if (!existingKeys.empty()) {
            if (!sorted) sorted.emplace(existingKeys);
            entry.existingKeys = sorted->startingWith(commonStem(items));
        }
        plan.entries.push_back(std::move(entry));
    }
    return plan;
}

}  // namespace tarn
