#include "mailstore/mail/entry_id_hex.h"

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string HexFromEntryId(std::string_view entryId) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out(entryId.size() * 2, '\0');
    for (size_t i = 0; i < entryId.size(); ++i) {
        const auto b = static_cast<unsigned char>(entryId[i]);
        out[2 * i] = kDigits[b >> 4];
        out[2 * i + 1] = kDigits[b & 0x0F];
    }
    return out;
}

std::optional<std::string> EntryIdFromHex(std::string_view guid) {
    if (guid.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(guid.size() / 2);
    for (size_t i = 0; i < guid.size(); i += 2) {
        const int hi = hexValue(guid[i]);
        const int lo = hexValue(guid[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>((hi << 4) | lo);
    }
    return out;
}
