#include "platform/suite/class_id.h"

#include "platform/text/hex.h"

namespace platform::suite {
namespace {

// Where each byte of the GUID layout stands in the registry form: the first three fields are
// little-endian numbers, so their bytes are written last to first.
constexpr int kTextOffset[16] = {7, 5, 3, 1, 12, 10, 17, 15, 20, 22, 25, 27, 29, 31, 33, 35};
constexpr size_t kTextLength = 38;
constexpr size_t kDashes[] = {9, 14, 19, 24};

}  // namespace

std::optional<ClassId> ClassIdFromString(std::string_view text) {
    if (text.size() != kTextLength || text.front() != '{' || text.back() != '}')
        return std::nullopt;
    for (const size_t dash : kDashes) {
        if (text[dash] != '-')
            return std::nullopt;
    }
    ClassId id{};
    for (size_t i = 0; i < id.size(); ++i) {
        const int high = text::HexValue(text[kTextOffset[i]]);
        const int low = text::HexValue(text[kTextOffset[i] + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        id[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return id;
}

std::string ClassIdText(const ClassId& id) {
    std::string text(kTextLength, '-');
    text.front() = '{';
    text.back() = '}';
    for (size_t i = 0; i < id.size(); ++i) {
        text[kTextOffset[i]] = text::HexDigit(id[i] >> 4);
        text[kTextOffset[i] + 1] = text::HexDigit(id[i] & 0xF);
    }
    return text;
}

}  // namespace platform::suite
