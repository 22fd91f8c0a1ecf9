/*
 * Drives expat over one document and turns its callbacks into calls of the reader's virtual
 * handlers, keeping a stack of open element names. read installs static callbacks that reach the
 * reader through a ReadState. Each handler runs guarded: an exception is stored, the parser is
 * stopped, and the exception is rethrown after expat returns. When parsing fails on its own, the
 * error code and position become an XmlParseError naming the innermost open element.
 */
#include "core/storage/XmlEventReader.h"

#include "core/storage/S3Error.h"
#include "core/storage/S3XmlBodies.h"
#include "core/storage/XmlParseError.h"
#include "core/text/Utf8.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <memory>

namespace tarn {

namespace {

struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

// Handler exceptions must not unwind through expat's C frames: they are kept here,
// the parser is stopped, and the exception is rethrown once expat has returned.
struct ReadState {
    XmlEventReader* reader;
    XML_Parser parser;
    std::exception_ptr failure;
};

}  // namespace

struct XmlEventReader::Callbacks {
    template <typename Handler>
    static void guarded(void* userData, Handler&& handler) {
        auto* state = static_cast<ReadState*>(userData);
        // Once a failure is kept, any later callback does nothing.
        if (state->failure) return;
        try {
            handler(*state->reader);
        } catch (...) {
            state->failure = std::current_exception();
            XML_StopParser(state->parser, XML_FALSE);
        }
    }

    static void start(void* userData, const XML_Char* name, const XML_Char**) {
        guarded(userData, [name](XmlEventReader& reader) {
            // The check sees the depth before the name is pushed, so the root gets 0.
            if (*reader.m_check) (*reader.m_check)(name, reader.m_open.size());
            reader.m_open.emplace_back(name);
            reader.startElement(name);
        });
    }

    static void end(void* userData, const XML_Char* name) {
        guarded(userData, [name](XmlEventReader& reader) {
            reader.m_open.pop_back();
            reader.endElement(name);
        });
    }

    static void characters(void* userData, const XML_Char* text, int length) {
        guarded(userData, [text, length](XmlEventReader& reader) {
            // The flag is set and cleared by the CDATA callbacks below, which run outside guarded
            // because they cannot throw.
            if (!reader.m_insideCdata) reader.characters(std::string_view(text, static_cast<std::size_t>(length)));
        });
    }

    static void cdataStart(void* userData) {
        static_cast<ReadState*>(userData)->reader->m_insideCdata = true;
    }

    static void cdataEnd(void* userData) {
        static_cast<ReadState*>(userData)->reader->m_insideCdata = false;
    }
};

void XmlEventReader::read(std::string_view document, const ElementCheck& check) {
    const std::string_view whole = document;
    const std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(nullptr));
    if (!parser) throw std::bad_alloc();
    ReadState state{this, parser.get(), nullptr};
    // State left by an earlier read, possibly ended by an exception, is reset here.
    m_insideCdata = false;
    m_open.clear();
    // The pointer is kept only for this call, since check is a reference the caller owns; it is
    // cleared before return or rethrow.
    m_check = &check;
    XML_SetUserData(parser.get(), &state);
    XML_SetElementHandler(parser.get(), &Callbacks::start, &Callbacks::end);
    XML_SetCharacterDataHandler(parser.get(), &Callbacks::characters);
    XML_SetCdataSectionHandler(parser.get(), &Callbacks::cdataStart, &Callbacks::cdataEnd);

    // expat takes lengths as int; larger documents go in pieces.
    constexpr std::size_t kMaxPiece = INT_MAX / 2;
    XML_Status status = XML_STATUS_OK;
    do {
        const std::size_t piece = std::min(document.size(), kMaxPiece);
        // An empty document still makes one call with the final flag set, so expat can report the
        // missing root.
        const bool last = piece == document.size();
        status = XML_Parse(parser.get(), document.data(), static_cast<int>(piece), last ? XML_TRUE : XML_FALSE);
        document.remove_prefix(piece);
        // The loop also ends when a piece fails, leaving the rest unread.
        if (last) break;
    } while (status == XML_STATUS_OK);

    m_check = nullptr;
    // A handler's exception wins over expat's status, which then only reflects the stop.
    if (state.failure) std::rethrow_exception(state.failure);
    if (status == XML_STATUS_OK) return;
    const XML_Error code = XML_GetErrorCode(parser.get());
    const XML_LChar* reason = XML_ErrorString(code);
    // Without an error code or text there is nothing to report as malformed XML, so a generic
    // unexpected-response error is thrown.
    if (code == XML_ERROR_NONE || !reason) throw S3Error::unexpectedResponse();
    // A character XML 1.0 has no place for, as a reference or as it is, where the
    // reader stopped: what a key may hold and no document can.
    const XML_Index at = XML_GetCurrentByteIndex(parser.get());
    // The one character starting at the failing byte is handed to canCarry; if it refuses it, the
    // error is marked as a refused character.
    const bool refusesACharacter =
        code == XML_ERROR_BAD_CHAR_REF ||
        (code == XML_ERROR_INVALID_TOKEN && at >= 0 && static_cast<std::size_t>(at) < whole.size() &&
         !S3XmlBodies::canCarry(Utf8::prefix(whole.substr(static_cast<std::size_t>(at)), 1)));
    throw XmlParseError(reason, XML_GetCurrentLineNumber(parser.get()), XML_GetCurrentColumnNumber(parser.get()),
                        m_open.empty() ? std::string() : m_open.back(), refusesACharacter);
}

}  // namespace tarn
