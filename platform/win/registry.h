// The registry: two hives (per-user and machine) kept as text files (see registry_hive.h) at the
// locations of locations.h. Every read looks at the file as it is now; every write locks the
// hive, re-reads it, applies the one change and saves it atomically, so writers in several
// processes never lose each other's values. A damaged hive file is reported once to the debug
// output and read as empty; the first write after that moves it aside to "<hive>.damaged"
// (never overwriting an earlier one) before saving the new hive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/status.h"

namespace platform {

enum class Hive { kCurrentUser, kLocalMachine };

class RegistryKey {
public:
    // An existing key; nullopt when the hive has no such key. `path` uses backslashes.
    static std::optional<RegistryKey> Open(Hive hive, std::string_view path);
    // The key, created with its parents when missing. nullopt when the hive cannot be written.
    static std::optional<RegistryKey> Create(Hive hive, std::string_view path);

    // nullopt when the value is missing or has the other type: callers apply their defaults.
    std::optional<std::string> readString(std::string_view name) const;
    std::optional<uint32_t> readDword(std::string_view name) const;

    [[nodiscard]] Status writeString(std::string_view name, std::string_view value);
    [[nodiscard]] Status writeDword(std::string_view name, uint32_t value);
    // Deleting a missing value is a failure ("not found"), as on Windows.
    [[nodiscard]] Status deleteValue(std::string_view name);

    // Names of the subkeys directly below this key, in creation order.
    std::vector<std::string> subkeys() const;

    const std::string& path() const { return m_path; }
    const std::filesystem::path& hiveFile() const { return m_file; }

private:
    RegistryKey(std::filesystem::path file, std::string path) : m_file(std::move(file)), m_path(std::move(path)) {}
    std::filesystem::path m_file;
    std::string m_path;
};

std::filesystem::path HiveFile(Hive hive);

}  // namespace platform
