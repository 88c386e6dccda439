// Test fixture piece: a served vCard folder as a client's tests see it from the outside, one
// card per file; hidden names (the folder's temporary and state files) are not cards.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

namespace zelsync::testing {

inline void WriteCard(const std::filesystem::path& folder, const std::string& name, const std::string& bytes) {
    std::ofstream(folder / name, std::ios::binary) << bytes;
}

inline size_t CountCards(const std::filesystem::path& folder) {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        count += entry.path().filename().string()[0] == '.' ? 0 : 1;
    return count;
}

}  // namespace zelsync::testing
