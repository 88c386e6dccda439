/*
 * Computes the suite's file locations from environment variables read afresh at each call. A
 * non-empty ZEL_ROOT replaces every base; otherwise XDG variables that hold absolute paths are
 * used, then defaults under HOME. Only RuntimeFolder and EnsureFolder touch the disk.
 */
#include "platform/win/locations.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

#ifndef ZEL_INSTALL_PREFIX
// Used when the build does not define an install prefix.
#define ZEL_INSTALL_PREFIX "/usr/local"
#endif

namespace platform {
namespace fs = std::filesystem;
namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? std::string(v) : std::string();
}

// An empty or unset HOME falls back to /tmp, so no location ends up relative to the working
// directory.
fs::path home() {
    std::string h = env("HOME");
    return h.empty() ? fs::path("/tmp") : fs::path(h);
}

// An XDG base folder: the variable when it holds an absolute path, else the fallback.
fs::path xdg(const char* name, const fs::path& fallback) {
    const std::string v = env(name);
    // A relative value is ignored: XDG_CONFIG_HOME=cfg gives home()/.config.
    return (!v.empty() && v[0] == '/') ? fs::path(v) : fallback;
}

fs::path root() {
    return fs::path(env("ZEL_ROOT"));
}

bool rooted() {
    return !env("ZEL_ROOT").empty();
}

}  // namespace

fs::path UserHivePath() {
    const fs::path base = rooted() ? root() / "config" : xdg("XDG_CONFIG_HOME", home() / ".config");
    return base / "Orvane" / "Zelwork" / "user.reg";
}

fs::path MachineHivePath() {
    if (rooted()) {
        return root() / "etc" / "zelwork" / "machine.reg";
    }
    // ZEL_MACHINE_HIVE is read only without ZEL_ROOT; ZEL_ROOT wins.
    const std::string overridden = env("ZEL_MACHINE_HIVE");
    if (!overridden.empty()) {
        return fs::path(overridden);
    }
    return fs::path(ZEL_INSTALL_PREFIX) / "etc" / "zelwork" / "machine.reg";
}

fs::path ProgramFolder() {
    std::error_code ec;
    // /proc/self/exe links to the running executable. If it cannot be read, the empty path is
    // returned.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self.parent_path();
}

fs::path DataFolder() {
    const fs::path base = rooted() ? root() / "data" : xdg("XDG_DATA_HOME", home() / ".local" / "share");
    // The trailing empty component adds a final separator, so the path ends in "/".
    return base / "Orvane" / "Zelwork" / "";
}

fs::path CommonDataDirectory() {
    return DataFolder() / "EmailSync" / "";
}

fs::path RuntimeFolder() {
    fs::path folder;
    if (rooted()) {
        folder = root() / "runtime" / "zelwork" / "";
    } else if (const std::string xr = env("XDG_RUNTIME_DIR"); !xr.empty() && xr[0] == '/') {
        folder = fs::path(xr) / "zelwork" / "";
    } else {
        folder = fs::path("/tmp") / ("zelwork-" + std::to_string(::getuid())) / "";
    }
    std::error_code ec;
    // Only a folder made here gets mode 0700; an existing one keeps its mode. Errors are ignored,
    // and the path is returned either way.
    if (!fs::exists(folder, ec)) {
        fs::create_directories(folder, ec);
        ::chmod(folder.c_str(), 0700);
    }
    return folder;
}

fs::path CrashFolder() {
    return DataFolder() / "Crash" / "";
}

fs::path DefaultMaildir() {
    // ZEL_MAILDIR wins even over ZEL_ROOT.
    const std::string m = env("ZEL_MAILDIR");
    if (!m.empty()) {
        return fs::path(m);
    }
    if (rooted()) {
        return root() / "Maildir";
    }
    return home() / "Maildir";
}

bool EnsureFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    return fs::is_directory(folder, ec);
}

}  // namespace platform
