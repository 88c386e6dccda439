// Where the suite keeps its files. One switch relocates everything for tests and demos: when
// the environment has ZEL_ROOT, every location lives under it. Values are read from the
// environment at each call, so a test may set ZEL_ROOT before using a component.
// Folders are not created by these functions unless their name says so.
#pragma once

#include <filesystem>

namespace platform {

// Per-user registry hive: $XDG_CONFIG_HOME/Orvane/Zelwork/user.reg
// (ZEL_ROOT: $ZEL_ROOT/config/Orvane/Zelwork/user.reg).
std::filesystem::path UserHivePath();

// Machine registry hive: ZEL_MACHINE_HIVE if set, else <install prefix>/etc/zelwork/machine.reg
// (ZEL_ROOT: $ZEL_ROOT/etc/zelwork/machine.reg).
std::filesystem::path MachineHivePath();

// The "application data" folder: $XDG_DATA_HOME/Orvane/Zelwork/ (ZEL_ROOT: $ZEL_ROOT/data/Orvane/Zelwork/).
std::filesystem::path DataFolder();

// The common library's data directory (e-mail files): DataFolder()/EmailSync/.
std::filesystem::path CommonDataDirectory();

// Runtime folder for sockets and locks: $XDG_RUNTIME_DIR/zelwork/, else /tmp/zelwork-<uid>/
// (ZEL_ROOT: $ZEL_ROOT/runtime/zelwork/). Created with mode 0700 if missing.
std::filesystem::path RuntimeFolder();

// The folder of the running program's executable (where GetModuleFileName points): the suite's
// programs lie side by side there. Empty when the system does not say.
std::filesystem::path ProgramFolder();

// Crash reports: DataFolder()/Crash/.
std::filesystem::path CrashFolder();

// The default mail store: $ZEL_MAILDIR, else $ZEL_ROOT/Maildir, else ~/Maildir.
std::filesystem::path DefaultMaildir();

// Creates `folder` and its parents if missing. Returns false when it cannot.
[[nodiscard]] bool EnsureFolder(const std::filesystem::path& folder);

}  // namespace platform
