// A COM class identifier as the suite passes it between processes: 16 bytes in GUID layout
// (Data1, Data2 and Data3 little-endian, then Data4's eight bytes as they stand), written in
// registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
//
// Threads: every function is reentrant.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::suite {

using ClassId = std::array<uint8_t, 16>;

// CLSIDFromString of a registry-form identifier: braces around 8-4-4-4-12 hexadecimal digits
// (either case), nothing before or after it. nullopt for any other text.
std::optional<ClassId> ClassIdFromString(std::string_view text);

// The registry form of `id`, upper-case digits.
std::string ClassIdText(const ClassId& id);

}  // namespace platform::suite
