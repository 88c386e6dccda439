// Test fixture piece: a machine described by the test -- its system files, kernel, disks and
// rights -- and the description Murmur must build of it, for the description's tests and the
// browser's.
//
// The machine: Debian 12 on kernel 6.1.0-18-amd64; the root disk, a second local disk whose
// mount point has a blank, "&", "%", "+" and "=" in it (as the mount table escapes the blank),
// the root disk once more through a bind mount, a USB stick (removable), a loop-mounted image,
// an NFS share and the usual virtual file systems; 2 GB of swap with 1.5 GB free; the user is
// an administrator.
#pragma once

#include <map>
#include <string>

#include "feedback/core/feedback_description.h"
#include "feedback/core/machine.h"

namespace murmur::testing {

class FixtureMachine final : public IMachine {
public:
    FixtureMachine() {
        m_files["/etc/os-release"] =
            "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
            "NAME=\"Debian GNU/Linux\"\n"
            "VERSION_ID=\"12\"\n"
            "VERSION=\"12 (bookworm)\"\n"
            "ID=debian\n";
        m_files["/proc/mounts"] =
            "sysfs /sys sysfs rw,nosuid,nodev,noexec,relatime 0 0\n"
            "proc /proc proc rw,nosuid,nodev,noexec,relatime 0 0\n"
            "udev /dev devtmpfs rw,nosuid,relatime,size=8123456k 0 0\n"
            "/dev/sda1 / ext4 rw,relatime,errors=remount-ro 0 0\n"
            "tmpfs /run tmpfs rw,nosuid,nodev,noexec,relatime 0 0\n"
            "/dev/sdb1 /media/usb vfat rw,nosuid,nodev,relatime 0 0\n"
            "/dev/nvme0n1p2 /srv/A&B\\040100%+1=2 xfs rw,relatime 0 0\n"
            "/dev/loop0 /snap/core/1 squashfs ro,nodev,relatime 0 0\n"
            "fileserver:/export /mnt/share nfs4 rw,relatime 0 0\n"
            "/dev/sda1 /var/lib/bound ext4 rw,relatime 0 0\n"
            "cgroup2 /sys/fs/cgroup cgroup2 rw,nosuid,nodev,noexec,relatime 0 0\n";
        m_files["/proc/meminfo"] =
            "MemTotal:       16318908 kB\n"
            "SwapCached:            0 kB\n"
            "SwapTotal:       2097148 kB\n"
            "SwapFree:        1572860 kB\n";
        m_space["/"] = {uint64_t{100} << 30, (uint64_t{25} << 30) + (uint64_t{512} << 20)};
        m_space["/var/lib/bound"] = m_space["/"];
        m_space["/media/usb"] = {uint64_t{8} << 30, uint64_t{1} << 30};
        m_space["/srv/A&B 100%+1=2"] = {(uint64_t{1} << 40) + (uint64_t{1} << 20), uint64_t{300} << 20};
        m_space["/snap/core/1"] = {uint64_t{100} << 20, 0};
    }

    std::optional<std::string> readTextFile(const std::string& path) const override {
        const auto it = m_files.find(path);
        return it == m_files.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    KernelName kernel() const override {
        return {"6.1.0-18-amd64", "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)"};
    }
    std::optional<DiskSpace> diskSpace(const std::string& mountPoint) const override {
        const auto it = m_space.find(mountPoint);
        return it == m_space.end() ? std::nullopt : std::optional<DiskSpace>(it->second);
    }
    bool isRemovableDisk(const std::string& device) const override { return device == "/dev/sdb1"; }
    std::string systemFolder() const override { return "/usr/lib/x86_64-linux-gnu"; }
    bool isAdministrator() const override { return true; }

    // The suite's values a test writes into the registry for this machine.
    static SuiteFacts Suite() { return {"2.1.0&3%", 1031, "/opt/Orvane & Co/Zel 100%+1=2/"}; }

    // What Murmur must say of this machine and the suite above.
    static std::string Description() {
        return "O.S:Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64 Build Number:#1 SMP PREEMPT_DYNAMIC Debian "
               "6.1.76-1 (2024-02-01)\n"
               "HDD:/ drive , Total:100.00GB , Free:25.50GB\n"
               "HDD:/srv/A&B 100%+1=2 drive , Total:1024.00GB , Free:0.29GB\n"
               "System:/usr/lib/x86_64-linux-gnu\n"
               "Page File :Total 2097148KB,Free 1572860KB\n"
               "--------------------------------------\n"
               "ZEL Version:2.1.0&3%\n"
               "ZEL Language Code:1031\n"
               "ZEL Root dir:/opt/Orvane & Co/Zel 100%+1=2/\n"
               "Current Authority:Administrator.\n";
    }

    std::map<std::string, std::string> m_files;
    std::map<std::string, DiskSpace> m_space;
};

}  // namespace murmur::testing
