// LinuxMachine: the running system as IMachine describes it -- files as they are, uname,
// statvfs, the block devices' "removable" flags in sysfs, the C library's folder as the system
// folder, and the process's user and groups.
//
// Threads: any; it keeps no state.
#pragma once

#include "feedback/core/machine.h"

namespace murmur {

class LinuxMachine final : public IMachine {
public:
    std::optional<std::string> readTextFile(const std::string& path) const override;
    KernelName kernel() const override;
    std::optional<DiskSpace> diskSpace(const std::string& mountPoint) const override;
    bool isRemovableDisk(const std::string& device) const override;
    std::string systemFolder() const override;
    bool isAdministrator() const override;
};

}  // namespace murmur
