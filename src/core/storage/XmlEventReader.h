#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// Event-driven reading of one XML document with expat: subclasses see element
// starts, character data and element ends, by name exactly as the document writes
// it (no namespace processing, attributes ignored). Character data inside CDATA
// sections is not handed on. Not thread-safe; one document at a time.
class XmlEventReader {
public:
    virtual ~XmlEventReader() = default;

    // Sees the name of each element and how deep it lies (0: the root) before any
    // handler does; what it throws stops the reading at once and is passed on.
    using ElementCheck = std::function<void(std::string_view name, std::size_t depth)>;

    // Reads the whole document. Throws XmlParseError when it is not well-formed; an
    // exception thrown by a handler or by `check` stops the reading and is passed on
    // unchanged.
    void read(std::string_view document, const ElementCheck& check = {});

protected:
    virtual void startElement(std::string_view name) = 0;
    // Text may arrive in several pieces for one element.
    virtual void characters(std::string_view text) = 0;
    virtual void endElement(std::string_view name) = 0;

private:
    struct Callbacks;
    bool m_insideCdata = false;
    // The names of the elements open, the root first: where a failure lies.
    std::vector<std::string> m_open;
    const ElementCheck* m_check = nullptr;
};

}  // namespace tarn
