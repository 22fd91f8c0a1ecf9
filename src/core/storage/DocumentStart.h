#pragma once

#include <cstddef>
#include <string_view>

namespace tarn {

// Follows an answer's body as it arrives, to tell the bytes of its document from what
// may stand before the document's first element: white space, a byte-order mark, the
// XML declaration and other processing instructions, comments, a document type. A
// server keeps a connection alive with white space there, wherever it stands (before
// the declaration or after it); none of it shows that the document is on its way.
// Bytes that fit no XML (a plain-text body) begin the document at once.
class DocumentStart {
public:
    // Takes the next piece of the body; true when it holds a byte of the document
    // itself (from its first element on) other than white space.
    bool feed(std::string_view bytes);
    // Whether the document's first element has begun.
    bool started() const { return m_state == State::started; }

private:
    enum class State {
        between,      // white space, or the next "<"
        open,         // after "<"
        bang,         // after "<!"
        bangDash,     // after "<!-"
        comment,      // inside "<!--", until "-->"
        declaration,  // inside "<!DOCTYPE", until its ">"
        instruction,  // inside "<?", until "?>"
        started,
    };

    State m_state = State::between;
    std::size_t m_offset = 0;      // bytes seen, for the byte-order mark
    int m_dashes = 0;              // "-" just before, in a comment
    bool m_question = false;       // "?" just before, in an instruction
    int m_brackets = 0;            // "[" open, in a document type
    char m_quote = 0;              // the quote open, in a document type
};

}  // namespace tarn
