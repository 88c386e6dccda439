// The content type the mail manager gives an attachment from its file name's extension.
#pragma once

#include <string>
#include <string_view>

// Extension matched case-insensitively; no extension or an unknown one gives
// "application/octet-stream".
std::string MimeTypeFromFileName(std::string_view fileName);

// The type an attachment is sent with: the type stored with it when that is a well-formed
// "type/subtype" (a forwarded message stays message/rfc822, an inline picture keeps its type
// whatever its name), else the type its file name's extension gives. A stored
// application/octet-stream says nothing, so the extension may still name the type.
std::string AttachmentMimeType(std::string_view storedTag, std::string_view fileName);
