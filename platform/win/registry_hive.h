// One registry hive in memory, and its text form in the registry-export style:
//
//   Windows Registry Editor Version 5.00
//
//   [Software\Orvane\Zelwork\Setting]
//   "Locale"="1033"
//   "EnableShadow"=dword:00000001
//   @="default value"
//
// Key paths use backslashes; key and value names compare case-insensitively (ASCII), as on
// Windows, and keep the spelling they were created with. In text values, backslash, double
// quote, CR and LF are escaped as \\, \", \r, \n. A file is parsed whole: any line that is not
// blank, a ";" comment, the header, a key or a value inside a key makes the hive damaged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/win/status.h"

namespace platform {

using RegistryValue = std::variant<std::string, uint32_t>;

class RegistryHive {
public:
    // Parses the text form. On failure `out` is left empty and the reason names the line.
    [[nodiscard]] static Status Parse(std::string_view text, RegistryHive& out);
    std::string serialize() const;

    bool hasKey(std::string_view path) const;
    // Creates the key and any missing parents (an empty key is kept, as Windows keeps it).
    void createKey(std::string_view path);
    // Subkey names directly under `path`, in creation order; empty when the key is missing.
    std::vector<std::string> subkeys(std::string_view path) const;

    // "Not found" (missing key or value) is nullopt.
    std::optional<RegistryValue> value(std::string_view path, std::string_view name) const;
    void setValue(std::string_view path, std::string_view name, RegistryValue value);
    // Returns false when there was no such value.
    bool deleteValue(std::string_view path, std::string_view name);

private:
    struct Value {
        std::string name;
        RegistryValue data;
    };
    struct Key {
        std::string path;
        std::vector<Value> values;
    };
    Key* findKey(std::string_view path);
    const Key* findKey(std::string_view path) const;
    std::vector<Key> m_keys;  // file order; small hives, linear look-up is enough
};

// "a\\b\\" and "\\a\\b" name the same key as "a\\b".
std::string NormalizeKeyPath(std::string_view path);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace platform
