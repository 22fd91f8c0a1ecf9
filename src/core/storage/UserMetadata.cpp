/*
 * Checks metadata names and values against what an HTTP header can carry, and compares the user's
 * edited entries with what was stored. check and checkNames share one walk over the entries, which
 * skips the value check for a given set of names. toSend uses that skip for entries the user left
 * alone, so their stored bytes go back unchecked. A value counts as left alone when it matches
 * either the raw stored text or its shown, decoded form.
 */
#include "core/storage/UserMetadata.h"

#include "core/storage/RefusedInputError.h"
#include "core/storage/S3Request.h"
#include "core/text/AsciiCase.h"
#include "core/text/EncodedWords.h"
#include "core/text/Utf8.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace tarn::UserMetadata {

bool isValidName(std::string_view name) {
    return isHttpToken(name);
}

bool isValidValue(std::string_view value) {
    // Only bytes 32 to 126 pass: a tab (9), a line break, or any byte of a UTF-8 sequence (128 and
    // up, negative where char is signed) fails.
    return std::all_of(value.begin(), value.end(), [](char c) { return c >= 32 && c <= 126; });
}

namespace {

// Checks every name, and the values of the entries not in `untouched`.
void checkEntries(const std::map<std::string, std::string>& metadata, const std::set<std::string>& untouched) {
    // Names are compared lowercased. The map is case-sensitive, so "Color" and "color" can both be
    // present; "color" comes second in map order and throws.
    std::set<std::string> seen;
    for (const auto& [name, value] : metadata) {
        if (!isValidName(name)) {
            throw RefusedInputError(RefusedInputError::Reason::metadataName, name,
                                    "The metadata name \"" + name +
                                        "\" is not allowed: use only ASCII letters, digits and !#$%&'*+-.^_`|~, "
                                        "without spaces.");
        }
        // Values of untouched names are not checked, but their names and duplicates still are.
        if (!untouched.contains(name) && !isValidValue(value)) {
            throw RefusedInputError(RefusedInputError::Reason::metadataValue, name,
                                    "The value of the metadata \"" + name +
                                        "\" is not allowed: use only printable ASCII characters, without line "
                                        "breaks, tabs or other control characters.");
        }
        if (!seen.insert(AsciiCase::lowercased(name)).second) {
            throw RefusedInputError(RefusedInputError::Reason::metadataDuplicate, name,
                                    "The metadata name \"" + name +
                                        "\" is given twice: names that differ only in letter case are the same "
                                        "name.");
        }
    }
}

}  // namespace

void check(const std::map<std::string, std::string>& metadata) { checkEntries(metadata, {}); }

// Every name goes into the untouched set, so only names and duplicates are checked.
void checkNames(const std::map<std::string, std::string>& metadata) {
    std::set<std::string> names;
    for (const auto& entry : metadata) names.insert(entry.first);
    checkEntries(metadata, names);
}

namespace {

// The stored entry of the name, in any letter case; none when there is none.
const std::pair<const std::string, std::string>* storedEntry(const std::string& name, const ObjectDetails& stored) {
    // This is a linear scan because the stored map is keyed case-sensitively; where stored names
    // differ only in case, the first in map order wins.
    const auto same = std::find_if(stored.metadata.begin(), stored.metadata.end(), [&name](const auto& entry) {
        return AsciiCase::equalsIgnoringCase(entry.first, name);
    });
    return same == stored.metadata.end() ? nullptr : &*same;
}

// Whether `value` is the stored entry's value, or that value as the interface shows it.
bool isStoredValue(const std::string& value, const std::pair<const std::string, std::string>& entry,
                   const ObjectDetails& stored) {
    if (value == entry.second) return true;
    // shownMetadata is keyed by the stored name's exact spelling, so the entry's own name is
    // looked up rather than the user's.
    const auto shown = stored.shownMetadata.find(entry.first);
    return shown != stored.shownMetadata.end() && value == shown->second;
}

}  // namespace

std::string shownValue(std::string_view stored) { return Utf8::repaired(EncodedWords::decoded(stored)); }

std::map<std::string, std::string> shownValues(const std::map<std::string, std::string>& stored) {
    std::map<std::string, std::string> shown;
    for (const auto& [name, value] : stored) shown.emplace_hint(shown.end(), name, shownValue(value));
    return shown;
}

bool isLeftAsStored(const std::string& name, const std::string& value, const ObjectDetails& stored) {
    const auto* same = storedEntry(name, stored);
    return same != nullptr && isStoredValue(value, *same, stored);
}

bool isUnchanged(const std::map<std::string, std::string>& metadata, const ObjectDetails& stored) {
    return metadata.size() == stored.metadata.size() &&
           std::all_of(metadata.begin(), metadata.end(), [&stored](const auto& entry) {
               // Here names must match exactly: find is case-sensitive, unlike storedEntry.
               const auto same = stored.metadata.find(entry.first);
               return same != stored.metadata.end() && isStoredValue(entry.second, *same, stored);
           });
}

std::map<std::string, std::string> toSend(const std::map<std::string, std::string>& metadata,
                                          const ObjectDetails& stored) {
    std::map<std::string, std::string> sent;
    std::set<std::string> untouched;
    for (const auto& [name, value] : metadata) {
        // A kept entry sends the stored bytes even when the user's value is the shown, decoded
        // form, so an encoded word goes back as stored.
        if (const auto* same = storedEntry(name, stored); same != nullptr && isStoredValue(value, *same, stored)) {
            untouched.insert(name);
            sent[name] = same->second;
        } else {
            sent[name] = value;
        }
    }
    // This runs only after every entry is chosen: kept stored values may fail isValidValue, yet
    // must not block the edit of the others.
    checkEntries(sent, untouched);
    return sent;
}

}  // namespace tarn::UserMetadata
