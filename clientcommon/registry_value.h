// CRegistryValue: one registry value named by a single path below a hive, the way the update
// programs address their settings: "Setting\Locale" is the value "Locale" of the key "Setting".
// The part after the last "\" is the value name, the part before it the key; a leading "\" of
// the path, a trailing "\" of the key and the "\" around the value name are dropped.
//
// Every read falls back to the caller's default (missing key, missing value, other type, empty
// text where the caller says so); a failed write is silent, as the programs never report one.
//
// Threads: one object, one thread (the hive files themselves are shared safely, registry.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win/registry.h"

namespace clientcommon {

class CRegistryValue {
public:
    enum class WriteMode {
        kWhenChanged,  // write only when the text differs from the last one read or written here
        kAlways,
    };

    CRegistryValue(platform::Hive hive, std::string_view path, WriteMode mode = WriteMode::kWhenChanged);

    // The text, or `defaultValue` when it cannot be read.
    std::string ReadString(std::string_view defaultValue = {});
    // The 32-bit number, or `defaultValue` when it cannot be read.
    uint32_t ReadDword(uint32_t defaultValue = 0);

    // Creates the key when needed. False when the hive cannot be written.
    bool WriteString(std::string_view text);

    const std::string& key() const { return m_key; }
    const std::string& name() const { return m_name; }

private:
    platform::Hive m_hive;
    std::string m_key;
    std::string m_name;
    WriteMode m_mode;
    std::optional<std::string> m_last;  // last text read or written through this accessor
};

}  // namespace clientcommon
