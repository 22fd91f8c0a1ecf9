#pragma once

#include "core/storage/StorageModels.h"

#include <map>
#include <string>
#include <string_view>

namespace tarn {

// User metadata travels as "x-amz-meta-NAME: VALUE" headers, so names and values
// must survive as HTTP header text unchanged.
namespace UserMetadata {

inline constexpr std::string_view headerPrefix = "x-amz-meta-";

// A name is an HTTP token: at least one of the letters, digits and
// !#$%&'*+-.^_`|~ (no spaces, colons, slashes or non-ASCII letters).
bool isValidName(std::string_view name);
// A value is printable ASCII: characters 32 to 126, spaces included.
bool isValidValue(std::string_view value);

// Throws RefusedInputError (a std::invalid_argument), naming the entry and what is
// wrong with it, for the first name or value that could not be sent as it stands,
// and for two names that differ only in letter case (header names do not, so the
// server would merge them).
void check(const std::map<std::string, std::string>& metadata);
// The same for the names alone, which do not depend on what is stored.
void checkNames(const std::map<std::string, std::string>& metadata);

// A stored value as the interface shows it, as text: its encoded words decoded, and
// bytes that are no UTF-8 (a value another tool stored in ISO-8859-1, say) with one
// U+FFFD for each ill-formed sequence.
std::string shownValue(std::string_view stored);
// Every value of `stored` so (ObjectDetails::shownMetadata).
std::map<std::string, std::string> shownValues(const std::map<std::string, std::string>& stored);

// The functions below compare with the metadata of `stored` as it was read, stored
// and shown (ObjectDetails::metadata and shownMetadata), and decode nothing: the
// interface calls them as the user types.

// Whether the entry is one of the stored ones left as it was: its name, in any
// letter case, and its value are a stored entry's, or that value as shown.
bool isLeftAsStored(const std::string& name, const std::string& value, const ObjectDetails& stored);

// Whether the user's `metadata` is the stored metadata as it was read: the same
// names, each left as stored (isLeftAsStored, though names here must match exactly).
bool isUnchanged(const std::map<std::string, std::string>& metadata, const ObjectDetails& stored);

// The entries to send when the object's metadata, now `stored`, is replaced by the
// user's `metadata`. An entry the user left as it was (isLeftAsStored) goes back
// exactly as stored: a value another tool wrote (raw UTF-8, say) is not the user's to
// mend, and must not stop the edit of the others. The entries the user changed are
// held to check(), as are all names.
std::map<std::string, std::string> toSend(const std::map<std::string, std::string>& metadata,
                                          const ObjectDetails& stored);

}  // namespace UserMetadata

}  // namespace tarn
