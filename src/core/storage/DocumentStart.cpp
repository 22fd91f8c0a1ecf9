/*
 * Runs a state machine, one byte at a time, that keeps its state between calls to feed. A comment,
 * declaration or instruction split across pieces is therefore followed to its end, provided the
 * caller feeds the pieces in order.
 */
#include "core/storage/DocumentStart.h"

namespace tarn {

namespace {

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

}  // namespace

bool DocumentStart::feed(std::string_view bytes) {
    // m_offset counts bytes across every call, so the byte-order mark is matched only at the
    // body's first three bytes.
    for (std::size_t i = 0; i < bytes.size(); ++i, ++m_offset) {
        const char c = bytes[i];
        switch (m_state) {
        case State::between:
            if (isXmlSpace(c)) break;
            if (c == '<') {
                m_state = State::open;
            } else if (m_offset < sizeof kByteOrderMark && static_cast<unsigned char>(c) == kByteOrderMark[m_offset]) {
                // Part of the mark a document may begin with.
            } else {
                // Any other byte, such as the "H" of a plain-text "Hello", begins the document,
                // and feed reports it at once.
                m_state = State::started;
                return true;
            }
            break;
        case State::open:
            if (c == '?') {
                m_state = State::instruction;
                m_question = false;
            } else if (c == '!') {
                m_state = State::bang;
            } else {
                // An element, or whatever else: the document has begun at its "<".
                m_state = State::started;
                return true;
            }
            break;
        case State::bang:
            // After "<!", a "-" may open a comment; anything else is a declaration, and "<!["
            // starts with one bracket already open.
            m_state = c == '-' ? State::bangDash : State::declaration;
            m_brackets = c == '[' ? 1 : 0;
            m_quote = 0;
            break;
        case State::bangDash:
            if (c == '-') {
                m_state = State::comment;
                m_dashes = 0;
            } else {
                m_state = State::declaration;
                m_brackets = 0;
                m_quote = 0;
            }
            break;
        case State::comment:
            // A ">" closes a comment only after two or more dashes in a row. In "--x>" the "x"
            // resets the count, so that ">" does not end it.
            if (c == '>' && m_dashes >= 2) {
                m_state = State::between;
            } else {
                m_dashes = c == '-' ? m_dashes + 1 : 0;
            }
            break;
        case State::instruction:
            if (c == '>' && m_question) {
                m_state = State::between;
            } else {
                m_question = c == '?';
            }
            break;
        case State::declaration:
            // Inside quotes, brackets and ">" are ignored, so a quoted "]>" in the internal subset
            // neither closes a bracket nor ends the declaration.
            if (m_quote != 0) {
                if (c == m_quote) m_quote = 0;
            } else if (c == '"' || c == '\'') {
                m_quote = c;
            } else if (c == '[') {
                ++m_brackets;
            } else if (c == ']') {
                if (m_brackets > 0) --m_brackets;
            } else if (c == '>' && m_brackets == 0) {
                m_state = State::between;
            }
            break;
        // On later calls, a piece counts as document only when it holds a non-space byte.
        case State::started:
            for (; i < bytes.size(); ++i) {
                if (!isXmlSpace(bytes[i])) return true;
            }
            return false;
        }
    }
    return false;
}

}  // namespace tarn
