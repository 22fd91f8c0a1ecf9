/*
 * Turns a listing fault into its message, and keeps the fault, the folder listed and the offending
 * name.
 */
#include "core/storage/FaultyListingError.h"

namespace tarn {

namespace {

// Each fault's message uses only the names that fault knows: negativeSize uses only the name, and
// nameNotEncoded uses neither.
std::string describe(FaultyListingError::Fault fault, const std::string& prefix, const std::string& name) {
    switch (fault) {
    case FaultyListingError::Fault::negativeSize:
        return "The server listed \"" + name + "\" with a negative size; the listing was not used.";
    case FaultyListingError::Fault::folderNotBelow:
        return "Asked for the contents of \"" + prefix + "\", the server listed \"" + name +
               "\" as a folder inside it, which it cannot be; the listing was not used.";
    case FaultyListingError::Fault::nameNotEncoded:
        return "The server listed a name that holds a character XML cannot carry, ignoring the request to send "
               "names encoded; the listing could not be read.";
    }
    // Reached only for a Fault outside the three enumerators, such as one cast from an integer.
    return "The server sent a faulty listing; it was not used.";
}

}  // namespace

FaultyListingError::FaultyListingError(Fault fault, std::string prefix, std::string name)
    : std::runtime_error(describe(fault, prefix, name)), m_fault(fault), m_prefix(std::move(prefix)),
      m_name(std::move(name)) {}

}  // namespace tarn
