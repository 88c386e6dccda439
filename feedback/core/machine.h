// The computer as Murmur describes it: the few things it reads from the system, behind one
// interface so the description can be built against a fixture machine in tests. LinuxMachine
// (linux_machine.h) is the real one.
//
// Threads: an implementation is called from one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace murmur {

// The running kernel (uname).
struct KernelName {
    std::string release;  // "6.1.0-18-amd64"
    std::string version;  // its build: "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)"
};

// One mounted file system's size (statvfs).
struct DiskSpace {
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;
};

class IMachine {
public:
    virtual ~IMachine() = default;
    // A system text file ("/etc/os-release", "/proc/mounts", "/proc/meminfo"); nullopt when it
    // cannot be read.
    virtual std::optional<std::string> readTextFile(const std::string& path) const = 0;
    virtual KernelName kernel() const = 0;
    // The size of the file system mounted at `mountPoint`; nullopt when it cannot be read.
    virtual std::optional<DiskSpace> diskSpace(const std::string& mountPoint) const = 0;
    // Whether the block device `device` ("/dev/sdb1") is on removable media (of its disk).
    virtual bool isRemovableDisk(const std::string& device) const = 0;
    // The folder of the system's own libraries.
    virtual std::string systemFolder() const = 0;
    // Whether the user runs with the administrator's rights: root, or a member of "sudo".
    virtual bool isAdministrator() const = 0;
};

}  // namespace murmur
