// The name an attachment from stored mail is saved under: never a path.
#pragma once

#include <string>
#include <string_view>

// The last component of `name` (cut at "/" and "\"), without NUL bytes; "attachment" when that
// is empty, "." or "..". The result is always one plain file name.
std::string SafeAttachmentFileName(std::string_view name);
