// The MIME reader: a message from the phone split into its header list, its body and its leaf
// parts (CEmailContent), nested multiparts flattened in document order.
//
// Input is outside input: any bytes are accepted; nesting deeper than kMaxMultipartDepth is
// taken as leaf data. Single-threaded value type.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mailstore/mime/email_content.h"

class MimeMessage {
public:
    static constexpr int kMaxMultipartDepth = 32;

    // Parses `mimeText`. nullopt when a header line of the message has no ':' (continuation
    // lines start with a space or a tab).
    static std::optional<MimeMessage> Parse(std::string_view mimeText);

    // The header block (up to the first empty line) and the rest.
    const std::string& headerBlock() const { return m_headerBlock; }
    const std::string& body() const { return m_body; }
    // (name, value) in file order, values unfolded and trimmed.
    const std::vector<std::pair<std::string, std::string>>& headers() const { return m_headers; }
    // The first header of that name (compared case-insensitively); null when absent.
    const std::string* header(std::string_view name) const;

    const std::string& contentType() const { return m_contentType; }
    const std::string& boundary() const { return m_boundary; }
    const std::string& charset() const { return m_charset; }
    const std::string& name() const { return m_name; }
    const std::string& transferEncoding() const { return m_transferEncoding; }
    const std::vector<CEmailContent>& parts() const { return m_parts; }

private:
    MimeMessage() = default;
    std::string m_headerBlock;
    std::string m_body;
    std::vector<std::pair<std::string, std::string>> m_headers;
    std::string m_contentType;
    std::string m_boundary;
    std::string m_charset;
    std::string m_name;
    std::string m_transferEncoding;
    std::vector<CEmailContent> m_parts;
};
