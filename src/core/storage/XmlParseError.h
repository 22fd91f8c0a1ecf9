#pragma once

#include <stdexcept>
#include <string>

namespace tarn {

// A storage answer that is not well-formed XML (cut off, not XML at all). Carries the
// XML reader's own reason and where in the document it gave up.
class XmlParseError : public std::runtime_error {
public:
    // `element`: the innermost element open where the reader gave up ("" before the
    // root); `refusesACharacter`: it gave up on a character XML 1.0 cannot carry (a
    // control character, written as it is or as a reference).
    XmlParseError(std::string reason, unsigned long line, unsigned long column, std::string element = {},
                  bool refusesACharacter = false);

    const std::string& reason() const { return m_reason; }
    unsigned long line() const { return m_line; }
    unsigned long column() const { return m_column; }
    const std::string& element() const { return m_element; }
    bool refusesACharacter() const { return m_refusesACharacter; }

private:
    std::string m_reason;
    unsigned long m_line;
    unsigned long m_column;
    std::string m_element;
    bool m_refusesACharacter;
};

}  // namespace tarn
