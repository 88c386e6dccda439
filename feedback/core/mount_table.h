// The mount table (/proc/mounts, fstab's format) and which of its file systems are the
// computer's local disks: Murmur's counterpart of the fixed drives A: to Z:.
//
// Threads: every function is reentrant.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "feedback/core/machine.h"

namespace murmur {

struct MountEntry {
    std::string device;      // "/dev/sda1", "proc", "server:/export"
    std::string mountPoint;  // with the table's octal escapes ("\040" for a blank) decoded
    std::string type;        // "ext4", "tmpfs", ...
};

// The entries of a mount table, in its order. Lines with fewer than three fields are skipped.
std::vector<MountEntry> ParseMountTable(std::string_view text);

struct LocalDisk {
    std::string mountPoint;
    DiskSpace space;
};

// The local disk file systems among `entries`, in mount-point order: mounted from a block
// device ("/dev/..."; not a loop device, which holds an image), not on removable media, and
// with a size the machine can read. A file system mounted at several places (bind mounts,
// subvolumes of one disk) counts once, at its first mount point in that order; virtual and
// network file systems have no block device and never count.
std::vector<LocalDisk> LocalDisks(const std::vector<MountEntry>& entries, const IMachine& machine);

}  // namespace murmur
