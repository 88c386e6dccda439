// One leaf part of a parsed MIME message: its headers' values and its decoded data.
// A value type.
#pragma once

#include <string>

class CEmailContent {
public:
    std::string m_strContentType;       // the type before the first ';' ("text/plain")
    std::string m_strCharset;           // charset="..." (quoted values only)
    std::string m_strName;              // name="..." (quoted values only)
    std::string m_strDisposition;       // the Content-Disposition value as it stands
    std::string m_strTransferEncoding;  // the Content-Transfer-Encoding value
    std::string m_strContentID;         // Content-ID without its angle brackets
    std::string m_data;                 // decoded bytes

    // True when the part is an attachment rather than a body ("attachment" disposition).
    bool isAttachment() const;
};
