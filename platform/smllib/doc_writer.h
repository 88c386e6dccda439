// DocWriter: the output side of the codec. The element model is written as a sequence of
// element starts, leaves and ends; XmlWriter and WbxmlWriter turn that into bytes.
//
// Errors are sticky: after a failed write (text that the form cannot carry) ok() stays false
// and the output is not a valid document. Not thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/smllib/doc_tree.h"
#include "platform/smllib/sml_tags.h"

namespace smllib {

// Which document and version a writer produces.
struct DocHeader {
    DocKind kind = DocKind::kSyncML;
    bool version11 = false;  // SyncML 1.1 / DevInf 1.1 instead of 1.2
};

class DocWriter {
public:
    // A point in the output to which the writer can return (between complete elements).
    struct Mark {
        size_t size = 0;
        CodePage page = CodePage::kSyncML;
        bool ok = true;  // a rollback forgets failures of what it undoes
    };

    virtual ~DocWriter() = default;

    // Writes the document prologue; call once before the root element.
    virtual void startDocument(const DocHeader& header) = 0;
    // Opens an element that will have content.
    virtual void start(Tag tag) = 0;
    // Closes the innermost open element.
    virtual void end() = 0;
    // Writes an element without content (a flag such as Final or MoreData).
    virtual void empty(Tag tag) = 0;
    // Writes an element holding text of the given kind.
    virtual void leaf(Tag tag, TextKind kind, std::string_view bytes) = 0;
    // Writes an element holding a fragment of XML (the field part of a Filter): raw in XML, as a
    // string in WBXML.
    virtual void leafXml(Tag tag, std::string_view xml) = 0;
    // Writes an element holding a complete embedded document already encoded in this writer's
    // form (DevInf in Data): inline in XML, opaque in WBXML.
    virtual void leafDocument(Tag tag, std::string_view document) = 0;

    virtual Mark mark() const = 0;
    // Returns the output (and the error state) to what it was at `mark`.
    virtual void rollback(const Mark& mark) = 0;

    bool ok() const { return m_ok; }
    const std::string& bytes() const { return m_out; }
    std::string& bytes() { return m_out; }
    // Takes the output, leaving the writer empty.
    std::string take() { return std::move(m_out); }

protected:
    void fail() { m_ok = false; }
    std::string m_out;
    bool m_ok = true;
};

}  // namespace smllib
