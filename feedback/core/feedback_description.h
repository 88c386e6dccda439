// The description Murmur posts as the form's message: the computer and the installed suite,
// line by line, each line ended by "\n":
//
//   O.S:<name> <kernel release> Build Number:<kernel build>
//   HDD:<mount point> drive , Total:<GB>GB , Free:<GB>GB      one per local disk
//   System:<system folder>
//   Page File :Total <kB>KB,Free <kB>KB                        swap
//   --------------------------------------
//   ZEL Version:<"PackageVersion">
//   ZEL Language Code:<"Locale">
//   ZEL Root dir:<"install">
//   Current Authority:Administrator.                           or Not Administrator.
//
// Gigabytes are whole megabytes (bytes >> 20) / 1024 with two decimals.
//
// Threads: reentrant.
#pragma once

#include <cstdint>
#include <string>

#include "feedback/core/sys_info.h"

namespace murmur {

// The suite's values in the description.
struct SuiteFacts {
    std::string packageVersion;  // "PackageVersion"
    uint32_t locale = 0;         // "Locale"
    std::string installFolder;   // "install"
};

std::string BuildDescription(const SystemFacts& system, const SuiteFacts& suite);

}  // namespace murmur
