// CSysInfo: what Murmur's description says about the computer, read once from the machine:
// the operating system (the os-release file and the running kernel), the local disks, the
// system folder, swap (the page file) and the user's rights.
//
// Threads: one thread; the machine is borrowed for the call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "feedback/core/machine.h"
#include "feedback/core/mount_table.h"

namespace murmur {

struct SystemFacts {
    std::string osName;     // os-release's PRETTY_NAME ("NAME VERSION" without it; "Linux" without the file)
    std::string osRelease;  // the kernel's release
    std::string osBuild;    // the kernel's build
    std::vector<LocalDisk> disks;  // in mount-point order
    std::string systemFolder;
    uint64_t swapTotalKb = 0;
    uint64_t swapFreeKb = 0;
    bool administrator = false;
};

class CSysInfo {
public:
    explicit CSysInfo(const IMachine& machine) : m_machine(machine) {}

    SystemFacts Collect() const;

private:
    const IMachine& m_machine;  // borrowed for the object's life
};

// The value of `key` in an os-release file (KEY=value lines, the value bare or in single or
// double quotes, "\" escaping the next character in double quotes); empty when absent.
std::string OsReleaseValue(std::string_view text, std::string_view key);

}  // namespace murmur
