// The About box's version text, made from the suite's "PackageVersion" setting: everything up
// to the last "." then a blank and three characters coded from the five digits after it (d bb
// cc): d + 64, bb + 64, and cc as one upper-case hexadecimal digit below 16, else cc + 55 —
// "3.1.20411" reads "3.1 BDB". A value without "." is shown as it is; a missing value, or a
// part after the last "." that is not five digits, reads "VERR".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace saltmarsh {

std::string VersionText(const std::optional<std::string>& packageVersion);

// The setting as the program reads it: "PackageVersion" under the per-user key
// "SOFTWARE\Orvane\Zelwork"; nullopt when missing.
std::optional<std::string> ReadPackageVersion();

}  // namespace saltmarsh
