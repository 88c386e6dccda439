/*
 * Accepts a name only when every length, dot, separator and control-byte check passes and the
 * whole name is well-formed UTF-8.
 */
#include "platform/text/file_name.h"

#include "platform/text/utf8.h"

namespace platform::text {

bool IsSafeFileName(std::string_view name, const FileNameRules& rules) {
    if (name.empty() || name == "." || name == ".." || name.size() > rules.maxBytes)
        return false;
    if (name[0] == '.' && !rules.allowHidden)
        return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F)
            return false;
    }
    // Runs after the byte checks, so it also rejects overlong forms such as C0 AF that spell '/'.
    return IsValidUtf8(name);
}

}  // namespace platform::text
