#pragma once

#include <stdexcept>
#include <string>

namespace tarn {

// A listing page no server could truthfully send: an object of negative size (it
// would pass every size limit, and take from the sizes it is added to), or a folder
// that does not lie below the folder listed (a folder move or count that entered it
// would list the same folder again, for ever). Whatever acted on such an answer would
// act on what is not there, so the page is refused as a whole. Nor can a page be read
// that names an object with a character XML 1.0 has no place for: the listing asks
// for names URL-encoded, and a server that ignores it sends them as they are.
class FaultyListingError : public std::runtime_error {
public:
    enum class Fault {
        negativeSize,    // `name` is the object's key
        folderNotBelow,  // `name` is the folder, `prefix` the folder listed
        nameNotEncoded,  // neither is known: the page could not be read
    };

    FaultyListingError(Fault fault, std::string prefix, std::string name);

    Fault fault() const { return m_fault; }
    const std::string& prefix() const { return m_prefix; }
    const std::string& name() const { return m_name; }

private:
    Fault m_fault;
    std::string m_prefix;
    std::string m_name;
};

}  // namespace tarn
