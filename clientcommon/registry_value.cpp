/*
 * Splits one path into a key and a value name when built, then opens the key afresh on every read
 * and write. String reads and successful writes remember their text in m_last, which lets
 * kWhenChanged skip writing the same text again. Number reads leave m_last untouched, and a failed
 * string read keeps the earlier text.
 */
#include "clientcommon/registry_value.h"

namespace clientcommon {

CRegistryValue::CRegistryValue(platform::Hive hive, std::string_view path, WriteMode mode)
    : m_hive(hive), m_mode(mode) {
    while (!path.empty() && path.front() == '\\') {
        path.remove_prefix(1);
    }
    // A path with no "\" is all value name with an empty key. For example, "Setting\Locale" is cut
    // at index 7 into key "Setting" and name "Locale".
    const size_t cut = path.rfind('\\');
    std::string_view key = cut == std::string_view::npos ? std::string_view() : path.substr(0, cut);
    std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
    while (!key.empty() && key.back() == '\\') {
        key.remove_suffix(1);
    }
    while (!name.empty() && name.front() == '\\') {
        name.remove_prefix(1);
    }
    while (!name.empty() && name.back() == '\\') {
        name.remove_suffix(1);
    }
    m_key = key;
    m_name = name;
}

std::string CRegistryValue::ReadString(std::string_view defaultValue) {
    const auto key = platform::RegistryKey::Open(m_hive, m_key);
    std::optional<std::string> value;
    if (key) {
        value = key->readString(m_name);
    }
    if (!value) {
        return std::string(defaultValue);
    }
    m_last = *value;
    return *value;
}

uint32_t CRegistryValue::ReadDword(uint32_t defaultValue) {
    const auto key = platform::RegistryKey::Open(m_hive, m_key);
    if (!key) {
        return defaultValue;
    }
    return key->readDword(m_name).value_or(defaultValue);
}

bool CRegistryValue::WriteString(std::string_view text) {
    if (m_mode == WriteMode::kWhenChanged && m_last && *m_last == text) {
        return true;
    }
    auto key = platform::RegistryKey::Create(m_hive, m_key);
    if (!key || !key->writeString(m_name, text).ok()) {
        return false;
    }
    m_last = std::string(text);
    return true;
}

}  // namespace clientcommon
