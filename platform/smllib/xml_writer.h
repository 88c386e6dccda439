// XmlWriter: writes SyncML and DevInf documents as compact XML (UTF-8, no DOCTYPE).
//
// A namespace is declared wherever the code page changes (the root, each MetInf element
// directly under Meta, an embedded DevInf). Text is escaped; CDATA and opaque content are
// written as CDATA sections (split around "]]>"), which requires valid UTF-8.
#pragma once

#include <vector>

#include "platform/smllib/doc_writer.h"

namespace smllib {

class XmlWriter final : public DocWriter {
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

    // Writes an embedded document without its XML declaration (used for DevInf inside Data).
    void startEmbedded(const DocHeader& header);

private:
    void openTag(Tag tag, bool close);
    void appendEscaped(std::string_view text);
    // Writes text as CDATA sections; false (output incomplete) when XML cannot carry it.
    [[nodiscard]] bool appendCData(std::string_view text);

    DocHeader m_header;
    std::vector<Tag> m_open;
};

}  // namespace smllib
