/*
 * Looks up resource texts in the installed string table, and fills a text's first "%s" with an
 * argument.
 */
#include "updatecheck/core/texts.h"

#include "platform/win/string_table.h"

namespace watchtower {

std::string Text(uint32_t id) {
    return platform::LoadResourceString(id);
}

std::string TextWith(uint32_t id, std::string_view arg) {
    std::string text = Text(id);
    if (const size_t at = text.find("%s"); at != std::string::npos) {
        text.replace(at, 2, arg);
    }
    return text;
}

}  // namespace watchtower
