/*
 * Builds the message from the reader's reason and position, and keeps each part, the open element
 * and the character flag for callers.
 */
#include "core/storage/XmlParseError.h"

namespace tarn {

// The base is built first, so reason is read for the message before m_reason moves it.
XmlParseError::XmlParseError(std::string reason, unsigned long line, unsigned long column, std::string element,
                             bool refusesACharacter)
    : std::runtime_error("Malformed XML in storage response: " + reason + " (line " + std::to_string(line) +
                         ", column " + std::to_string(column) + ")"),
      m_reason(std::move(reason)), m_line(line), m_column(column), m_element(std::move(element)),
      m_refusesACharacter(refusesACharacter) {}

}  // namespace tarn
