/*
 * Turns the PackageVersion setting into the About box's text, and reads that setting from the
 * per-user registry key. VersionText takes any optional string, so ReadPackageVersion's nullopt
 * comes out as "VERR".
 */
#include "mailsync/core/version_text.h"

#include "platform/text/utf8.h"
#include "platform/win/registry.h"

namespace saltmarsh {

std::string VersionText(const std::optional<std::string>& packageVersion) {
    if (!packageVersion) {
        return "VERR";
    }
    const std::string& value = *packageVersion;
    const size_t dot = value.rfind('.');
    if (dot == std::string::npos) {
        return value;
    }
    const std::string_view code = std::string_view(value).substr(dot + 1);
    // Only exactly five ASCII digits pass, so the digit reads below never see anything else.
    if (code.size() != 5 || code.find_first_not_of("0123456789") != std::string_view::npos) {
        return "VERR";
    }
    auto digits = [&](size_t at, size_t count) {
        int n = 0;
        for (size_t i = at; i < at + count; ++i) {
            n = n * 10 + (code[i] - '0');
        }
        return n;
    };
    const int d = digits(0, 1);
    const int b = digits(1, 2);
    const int c = digits(3, 2);
    std::string text = value.substr(0, dot) + " ";
    // The coded characters are code points (a two-digit part above 62 gives a Latin-1 letter).
    platform::text::AppendUtf8(text, static_cast<char32_t>(d + 64));
    platform::text::AppendUtf8(text, static_cast<char32_t>(b + 64));
    // For "3.1.10216": d=1 gives 'A' (65) and bb=02 gives 'B' (66). cc=16 is not below 16, so
    // 16+55 gives 'G', making "3.1 ABG".
    if (c < 16) {
        text += "0123456789ABCDEF"[c];
    } else {
        platform::text::AppendUtf8(text, static_cast<char32_t>(c + 55));
    }
    return text;
}

std::optional<std::string> ReadPackageVersion() {
    auto key = platform::RegistryKey::Open(platform::Hive::kCurrentUser, "SOFTWARE\\Orvane\\Zelwork");
    if (!key) {
        return std::nullopt;
    }
    return key->readString("PackageVersion");
}

}  // namespace saltmarsh
