/*
 * Reads and writes registry keys kept as one hive file per Hive. Reads load the file again on
 * every call, without a lock, and treat a missing, unreadable or damaged file as empty. Every
 * write goes through modifyHive, which takes the hive's lock file, reloads the hive, moves a
 * damaged file aside, applies the change and replaces the file atomically. A RegistryKey holds
 * only the file and the normalized path, so each call sees the file as currently saved.
 */
#include "platform/win/registry.h"

#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "platform/win/atomic_file.h"
#include "platform/win/debug_out.h"
#include "platform/win/file_system.h"
#include "platform/win/locations.h"
#include "platform/win/registry_hive.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

// modifyHive may overwrite a hive in state kAbsent or kDamaged, but refuses one in state
// kUnreadable.
enum class HiveState { kAbsent, kGood, kDamaged, kUnreadable };

// Reads the hive file; a damaged one is reported once per file and process. One that exists
// but cannot be read reads as empty too, but is never replaced (see modifyHive).
HiveState loadHive(const fs::path& file, RegistryHive& hive) {
    std::string text;
    if (Status read = DefaultFileSystem().readFile(file, text); !read) {
        // The hive is reset so that callers ignoring the state still see an empty hive.
        hive = RegistryHive();
        if (!read.notFound()) {
            DebugOut("registry: " + read.reason() + "\n");
            return HiveState::kUnreadable;
        }
        return HiveState::kAbsent;
    }
    if (Status s = RegistryHive::Parse(text, hive); !s) {
        static std::mutex mutex;
        static std::set<std::string> reported;
        std::lock_guard lock(mutex);
        // insert reports true only the first time a path is seen, so each damaged file is logged
        // once per process.
        if (reported.insert(file.string()).second) {
            DebugOut("registry: " + file.string() + ": " + s.reason() + "; read as empty\n");
        }
        return HiveState::kDamaged;
    }
    return HiveState::kGood;
}

// The exclusive lock on "<hive>.lock"; the kernel drops it if we die.
Status lockHive(const fs::path& file, std::unique_ptr<FileLock>& lock) {
    fs::path lockPath = file;
    lockPath += ".lock";
    // Blocks until any other holder, in this process or another, releases the lock.
    return DefaultFileSystem().lockFile(lockPath, lock);
}

// The damaged file is kept beside the hive under a name no earlier damaged copy has.
Status moveDamagedAside(const fs::path& file) {
    fs::path aside;
    if (Status s = DefaultFileSystem().keepAside(file, ".damaged", &aside); !s) {
        return Status::Error("cannot keep the damaged hive " + file.string() + ": " + s.reason(), s.sysError());
    }
    DebugOut("registry: damaged hive kept as " + aside.string() + "\n");
    return Status::Ok();
}

// Lock, re-read, change, save: the one way any hive is written.
Status modifyHive(const fs::path& file, const std::function<Status(RegistryHive&)>& change) {
    // The folder must exist before the lock file can be created in it.
    if (!EnsureFolder(file.parent_path())) {
        return Status::Error("cannot create the folder of " + file.string());
    }
    std::unique_ptr<FileLock> lock;
    if (Status locked = lockHive(file, lock); !locked) {
        return locked;
    }
    RegistryHive hive;
    // The hive is read only after the lock is held, so the change applies to the latest saved hive
    // and concurrent writers keep each other's changes.
    const HiveState state = loadHive(file, hive);
    if (state == HiveState::kUnreadable) {
        return Status::Error("the hive " + file.string() + " cannot be read; it is left as it is");
    }
    // The damaged file is moved aside before the save, so its bytes survive being rewritten from
    // an empty hive.
    if (state == HiveState::kDamaged) {
        if (Status s = moveDamagedAside(file); !s) {
            return s;
        }
    }
    // A change that fails leaves the file as it was.
    if (Status s = change(hive); !s) {
        return s;
    }
    return WriteFileAtomically(file, hive.serialize());
}

}  // namespace

fs::path HiveFile(Hive hive) {
    return hive == Hive::kCurrentUser ? UserHivePath() : MachineHivePath();
}

std::optional<RegistryKey> RegistryKey::Open(Hive which, std::string_view path) {
    const fs::path file = HiveFile(which);
    RegistryHive hive;
    // The state is ignored here: an unreadable or damaged hive has no keys, so Open returns
    // nullopt.
    loadHive(file, hive);
    const std::string norm = NormalizeKeyPath(path);
    if (norm.empty() || !hive.hasKey(norm)) {
        return std::nullopt;
    }
    return RegistryKey(file, norm);
}

std::optional<RegistryKey> RegistryKey::Create(Hive which, std::string_view path) {
    const fs::path file = HiveFile(which);
    const std::string norm = NormalizeKeyPath(path);
    if (norm.empty()) {
        return std::nullopt;
    }
    RegistryHive current;
    // An existing key in a good hive is returned without taking the lock or writing anything.
    if (loadHive(file, current) == HiveState::kGood && current.hasKey(norm)) {
        return RegistryKey(file, norm);
    }
    Status s = modifyHive(file, [&](RegistryHive& hive) {
        hive.createKey(norm);
        return Status::Ok();
    });
    if (!s) {
        DebugOut("registry: " + s.reason() + "\n");
        return std::nullopt;
    }
    return RegistryKey(file, norm);
}

std::optional<std::string> RegistryKey::readString(std::string_view name) const {
    RegistryHive hive;
    loadHive(m_file, hive);
    const auto v = hive.value(m_path, name);
    // A value of another type reads as absent, just like a missing one.
    if (!v || !std::holds_alternative<std::string>(*v)) {
        return std::nullopt;
    }
    return std::get<std::string>(*v);
}

std::optional<uint32_t> RegistryKey::readDword(std::string_view name) const {
    RegistryHive hive;
    loadHive(m_file, hive);
    const auto v = hive.value(m_path, name);
    if (!v || !std::holds_alternative<uint32_t>(*v)) {
        return std::nullopt;
    }
    return std::get<uint32_t>(*v);
}

Status RegistryKey::writeString(std::string_view name, std::string_view value) {
    return modifyHive(m_file, [&](RegistryHive& hive) {
        hive.setValue(m_path, name, std::string(value));
        return Status::Ok();
    });
}

Status RegistryKey::writeDword(std::string_view name, uint32_t value) {
    return modifyHive(m_file, [&](RegistryHive& hive) {
        hive.setValue(m_path, name, value);
        return Status::Ok();
    });
}

Status RegistryKey::deleteValue(std::string_view name) {
    return modifyHive(m_file, [&](RegistryHive& hive) {
        // A missing value makes the change fail, so nothing is saved and the caller gets an Error.
        return hive.deleteValue(m_path, name) ? Status::Ok() : Status::Error("not found: " + std::string(name));
    });
}

std::vector<std::string> RegistryKey::subkeys() const {
    RegistryHive hive;
    loadHive(m_file, hive);
    return hive.subkeys(m_path);
}

}  // namespace platform
