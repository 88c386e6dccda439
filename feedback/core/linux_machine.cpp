/*
 * Implements IMachine on Linux with plain system calls and file reads, keeping no state between
 * calls. Failures read as nullopt for files and file systems, empty strings when uname fails,
 * false for disks and rights, and /usr/lib when the C library's path is unknown.
 */
#include "feedback/core/linux_machine.h"

#include <dlfcn.h>
#include <grp.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace murmur {

namespace fs = std::filesystem;

std::optional<std::string> LinuxMachine::readTextFile(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

KernelName LinuxMachine::kernel() const {
    struct utsname name {};
    if (::uname(&name) != 0)
        return {};
    return {name.release, name.version};
}

std::optional<DiskSpace> LinuxMachine::diskSpace(const std::string& mountPoint) const {
    struct statvfs s {};
    if (::statvfs(mountPoint.c_str(), &s) != 0)
        return std::nullopt;
    // Both counts are in units of f_frsize bytes; f_bfree includes blocks reserved for root, so
    // the free figure can exceed what an ordinary user may write.
    return DiskSpace{static_cast<uint64_t>(s.f_blocks) * s.f_frsize, static_cast<uint64_t>(s.f_bfree) * s.f_frsize};
}

// The flag belongs to the whole disk: a partition's sysfs folder lies inside its disk's.
bool LinuxMachine::isRemovableDisk(const std::string& device) const {
    std::error_code ec;
    const fs::path node = fs::canonical(device, ec);  // /dev/disk/by-uuid/..., /dev/mapper/x
    if (ec)
        return false;
    // Example: /dev/disk/by-uuid/... resolves to /dev/sda1, and /sys/class/block/sda1 then
    // resolves to the partition's folder inside its disk's, whose parent holds the disk's
    // removable flag.
    fs::path block = fs::canonical(fs::path("/sys/class/block") / node.filename(), ec);
    if (ec)
        return false;
    if (fs::exists(block / "partition", ec))
        block = block.parent_path();
    const std::optional<std::string> flag = readTextFile((block / "removable").string());
    // The flag reads as removable only when the file starts with '1'; an unreadable or empty file
    // reads as fixed.
    return flag && !flag->empty() && (*flag)[0] == '1';
}

std::string LinuxMachine::systemFolder() const {
    Dl_info info{};
    // dladdr names the shared object holding getpid; a missing or relative name falls back to
    // /usr/lib.
    if (::dladdr(reinterpret_cast<void*>(&::getpid), &info) != 0 && info.dli_fname != nullptr &&
        info.dli_fname[0] == '/')
        return fs::path(info.dli_fname).parent_path().string();
    return "/usr/lib";
}

bool LinuxMachine::isAdministrator() const {
    if (::geteuid() == 0)
        return true;
    std::vector<char> buffer(4096);
    struct group entry {};
    struct group* sudo = nullptr;
    if (::getgrnam_r("sudo", &entry, buffer.data(), buffer.size(), &sudo) != 0 || sudo == nullptr)
        return false;
    // getgroups(0, nullptr) returns the count of supplementary groups; the effective group is
    // checked separately at the end, since it need not be among them.
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<size_t>(count > 0 ? count : 0));
    if (count > 0 && ::getgroups(count, groups.data()) != count)
        return false;
    for (const gid_t g : groups) {
        if (g == sudo->gr_gid)
            return true;
    }
    return ::getegid() == sudo->gr_gid;
}

}  // namespace murmur
