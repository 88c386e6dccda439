// The display form of a package version: its last component, a build date YMMDD, becomes a
// three-character build code (year offset, month, day), so 4.0.1.10815 shows as "4.0.1 AHF".
#pragma once

#include <string>
#include <string_view>

namespace clientcommon {

// `version` unchanged when it has no "."; else head + " " + code, where the code is the
// character 64 + Y, the character 64 + M, then D as one upper-case hexadecimal digit when below
// 16, else the character 55 + D (Y = the tail's first character, M its characters 2-3, D its
// characters 4-5, each read like _wtoi with an absent piece giving 0). "VERR" stands for a code
// that would not be a printable character (a negative piece, a day of 72 or more).
std::string DisplayVersion(std::string_view version);

// Leading white space, an optional sign, then decimal digits, as _wtoi reads a number; 0 when
// there are no digits. Saturates instead of overflowing.
int WToI(std::u16string_view text);

}  // namespace clientcommon
