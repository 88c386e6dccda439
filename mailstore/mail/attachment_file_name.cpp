/*
 * Turns any attachment name into one plain file name by keeping the last path component, removing
 * NUL bytes and replacing empty, "." or ".." with "attachment".
 */
#include "mailstore/mail/attachment_file_name.h"

#include <algorithm>

std::string SafeAttachmentFileName(std::string_view name) {
    const size_t cut = name.find_last_of("/\\");
    std::string base(cut == std::string_view::npos ? name : name.substr(cut + 1));
    base.erase(std::remove(base.begin(), base.end(), '\0'), base.end());
    if (base.empty() || base == "." || base == "..")
        base = "attachment";
    return base;
}
