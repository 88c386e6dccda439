// WbxmlWriter: writes SyncML messages and DevInf documents as WBXML 1.2 with UTF-8 strings.
//
// SyncML 1.2 and DevInf 1.2 name their public identifier through the string table (the only
// string it holds); 1.1 documents use the registered numeric identifiers. Text is written as
// inline strings, CDATA and opaque content as opaque data; a string holding a NUL byte goes
// out as opaque data too. Code-page switches are emitted only when the page changes. An element
// without content is always written as a bare tag (never as a tag with content and END).
#pragma once

#include <vector>

#include "platform/smllib/doc_writer.h"

namespace smllib {

class WbxmlWriter final : public DocWriter {
public:
    void startDocument(const DocHeader& header) override;
    void start(Tag tag) override;
    void end() override;
    void empty(Tag tag) override;
    void leaf(Tag tag, TextKind kind, std::string_view bytes) override;
    void leafXml(Tag tag, std::string_view xml) override;
    void leafDocument(Tag tag, std::string_view document) override;
    Mark mark() const override;
    void rollback(const Mark& mark) override;

private:
    void writeTag(Tag tag, bool content);
    void writeMbUint(uint32_t value);
    void writeOpaque(std::string_view bytes);

    CodePage m_page = CodePage::kSyncML;
    bool m_devInfDocument = false;
    int m_depth = 0;
    // Output size right after the latest start(): an end() that finds the output still at this
    // size closes an element without content, which is written as one tag without the content
    // bit. One form per document keeps re-encoding a decoded message byte for byte stable.
    size_t m_openTagEnd = kNoOpenTag;
    static constexpr size_t kNoOpenTag = static_cast<size_t>(-1);
};

}  // namespace smllib
