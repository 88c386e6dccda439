// The content type the mail manager gives an attachment from its file name's extension.
#pragma once

#include <string>
#include <string_view>

// Extension matched case-insensitively; no extension or an unknown one gives
// "application/octet-stream".
std::string MimeTypeFromFileName(std::string_view fileName);
